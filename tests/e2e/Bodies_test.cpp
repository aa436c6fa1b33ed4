// The service program against bodies that once ended it: JSON nested far deeper than any form
// of the model, on every route that reads JSON.

#include <gtest/gtest.h>

#include <string>

#include "support/ServiceProcess.h"

using namespace e2e;

namespace {

TEST(BodiesTest, DeeplyNestedBodiesAreRefusedAndTheServiceServesOn) {
    ServiceProcess service;
    const uint16_t port = FreeLoopbackPort();
    const auto url = [&](const std::string& APath) { return "http://127.0.0.1:" + std::to_string(port) + APath; };
    service.WriteConfig(port, {{"Application", "Deep"}});
    service.Start();
    ASSERT_TRUE(service.WaitForPort(port)) << service.LogText();

    // 100,000 levels: 200 KB, which took the stack of a connection thread.
    const std::string deep = std::string(100000, '[') + "1" + std::string(100000, ']');
    const struct {
        const char* Method;
        const char* Path;
        std::string Body;
    } bodies[] = {
        {"PUT", "/batch", R"({"settings":{"batchname":"N","x":)" + deep + R"(},"messages":[]})"},
        {"PUT", "/config", R"({"x":)" + deep + "}"},
        {"POST", "/messageset", R"([{"x":)" + deep + R"(,"sendTo":["Application/Deep"]}])"},
    };
    for (const auto& body : bodies) {
        const HttpAnswer answer = Http(body.Method, url(body.Path), body.Body);
        EXPECT_EQ(answer.Status, 500) << body.Path << ": " << answer.TransportError;
        EXPECT_NE(answer.Reason.find("nested deeper than 64 levels"), std::string::npos) << answer.Reason;
    }
    ASSERT_EQ(Http("POST", url("/messageset"), R"([{"logMessage":"still here","sendTo":["Application/Deep"]}])").Status,
              200);
    EXPECT_EQ(service.WaitForRecords("Application", 1).size(), 1u);
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace

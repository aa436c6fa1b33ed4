// A configuration the service could not listen with is refused before it is saved: the running
// service, its file and its endpoint stay as they were, and operators can still reach it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

#include "ServiceProcess.h"

using namespace e2e;
using nlohmann::json;

namespace {

std::string FileText(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ListenSettingsTest, AConfigurationThatCouldNotListenIsRefusedAndNothingChanges) {
    ServiceProcess service;
    const uint16_t port = FreeLoopbackPort();
    service.WriteConfig(port, {{"Application", "Sim"}});
    service.Start();
    ASSERT_TRUE(service.WaitForPort(port)) << service.LogText();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/config";
    const HttpAnswer before = Http("GET", url);
    ASSERT_EQ(before.Status, 200);
    const std::string savedFile = FileText(service.ConfigFile());
    ASSERT_FALSE(savedFile.empty());

    const struct {
        const char* Name;
        json Change;
        const char* Reason;  // a part of the reason phrase
    } cases[] = {
        {"HTTPS without its files",
         {{"protocol", "HTTPS"}, {"certFile", "missing-server.pem"}, {"keyFile", "missing-server.key"}},
         "The certificate file missing-server.pem is neither beside the program"},
        // A documentation address (RFC 5737): only bound, never sent to.
        {"an address of another machine", {{"ip", "192.0.2.1"}}, "Cannot listen on the address 192.0.2.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        json config = json::parse(before.Body);
        config.update(c.Change);
        const HttpAnswer answer = Http("PUT", url, config.dump());
        EXPECT_EQ(answer.Status, 500);
        EXPECT_NE(answer.Reason.find(c.Reason), std::string::npos) << answer.Reason;
        EXPECT_EQ(FileText(service.ConfigFile()), savedFile);
        const HttpAnswer after = Http("GET", url);
        EXPECT_EQ(after.Status, 200);
        EXPECT_EQ(after.Body, before.Body);
    }
    EXPECT_EQ(service.LogText().find("Shutting down for reconfigure"), std::string::npos) << service.LogText();
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace

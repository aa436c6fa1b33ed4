// The index page from outside: the program runs from its copy in a machine root of its own, so
// the index.html written beside it goes with that root and never lands in the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ServiceProcess.h"
#include "tests/service/EndPointTestSupport.h"

using namespace e2e;

namespace {

// A target without any "/" is one piece, which names the index page.
std::string IndexReply(uint16_t APort) {
    return resttest::RawExchange(APort, "GET index HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").Data;
}

TEST(IndexPageTest, IsTheFileBesideTheProgramElseAFixedText) {
    ServiceProcess service;
    const uint16_t port = FreeLoopbackPort();
    service.WriteConfig(port, {{"Application", "Sim"}});
    service.Start();
    ASSERT_TRUE(service.WaitForPort(port)) << service.LogText();

    std::string reply = IndexReply(port);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\nMurl Event Log Writer Engine")) << reply;

    const std::filesystem::path index = std::filesystem::path(service.ProgramPath()).parent_path() / "index.html";
    std::ofstream(index, std::ios::binary) << "<h1>Caf\xE9</h1>\nline 2\r\nline 3";  // Windows-1252
    reply = IndexReply(port);
    EXPECT_TRUE(reply.ends_with("\r\n\r\n<h1>Caf\xE9</h1>\r\nline 2\r\nline 3\r\n")) << reply;
    std::ofstream(index, std::ios::binary) << "\xEF\xBB\xBF"
                                              "\xE2\x82\xAC";  // UTF-8 with its mark: the euro sign
    reply = IndexReply(port);
    EXPECT_TRUE(reply.ends_with("\r\n\r\n?\r\n")) << reply;  // not in ISO-8859-1
    EXPECT_EQ(service.Stop(), 0);
}

}  // namespace

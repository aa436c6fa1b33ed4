// A configuration the service could not listen with is refused before it is saved: the running
// service, its file and its endpoint stay as they were, and operators can still reach it. A
// file that holds one fails the start with the reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/FileText.h"
#include "support/ServiceProcess.h"
#include "tests/service/EndPointTestSupport.h"

using namespace e2e;
using nlohmann::json;

namespace {

using testsupport::FileText;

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

    const resttest::TTestCertificates ecdsa(resttest::TKeyKind::Ecdsa);
    const resttest::TTestCertificates rsa(resttest::TKeyKind::Rsa);
    const std::string sparseKey = (ecdsa.Folder() / "sparse.key").string();
    std::ofstream(sparseKey).close();
    std::filesystem::resize_file(sparseKey, uintmax_t{2} << 30);
    const auto https = [](const std::string& ACert, const std::string& AKey, const std::string& AUser = "operator") {
        return json{{"protocol", "HTTPS"}, {"certFile", ACert}, {"keyFile", AKey}, {"userName", AUser}};
    };
    const struct {
        const char* Name;
        json Change;
        std::string Reason;  // a part of the reason phrase
    } cases[] = {
        {"HTTPS without its files", https("missing-server.pem", "missing-server.key"),
         "The certificate file missing-server.pem is neither beside the program"},
        // A documentation address (RFC 5737): only bound, never sent to.
        {"an address of another machine", {{"ip", "192.0.2.1"}}, "Cannot listen on the address 192.0.2.1"},
        // Each of these was saved, and then no handshake or every empty credential succeeded.
        {"an ECDSA certificate with an RSA key", https(ecdsa.CertFile(), rsa.KeyFile()),
         "The key file " + rsa.KeyFile() + " holds an RSA key"},
        {"an RSA certificate with an ECDSA key", https(rsa.CertFile(), ecdsa.KeyFile()),
         "The key file " + ecdsa.KeyFile() + " holds an EC key"},
        {"HTTPS without a user name", https(ecdsa.CertFile(), ecdsa.KeyFile(), " "),
         "Protocol HTTPS needs a user name"},
        // Read whole, it held this route (and every GET /config) for most of a minute.
        {"a sparse key file of 2 GiB", https(ecdsa.CertFile(), sparseKey),
         "The key file " + sparseKey + " holds 2147483648 bytes"},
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

// A configuration file written by hand that PUT /config would refuse does not serve either: one
// without a user name fails the start with the reason, as a file with an event source the
// service cannot run does; certificate files that make no handshake keep the endpoint from
// starting with the reason in its fatal line, and the service runs on without it, as for a
// port it cannot listen on.
TEST(ListenSettingsTest, AFileWithHttpsThatCouldNotServeSaysWhyAtTheStart) {
    const resttest::TTestCertificates ecdsa(resttest::TKeyKind::Ecdsa);
    const resttest::TTestCertificates rsa(resttest::TKeyKind::Rsa);
    const struct {
        const char* Name;
        std::string Cert, Key, UserName;
        const char* Reason;
        bool Exits;  // else it runs on without its endpoint
    } cases[] = {
        {"no user name", ecdsa.CertFile(), ecdsa.KeyFile(), "", "Protocol HTTPS needs a user name", true},
        {"a key of another algorithm", ecdsa.CertFile(), rsa.KeyFile(), "operator",
         "Exception starting REST Endpoint: The key file ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ServiceProcess service;
        const uint16_t port = FreeLoopbackPort();
        service.WriteConfig(port, {{"Application", "Sim"}});
        std::string config = FileText(service.ConfigFile());
        const std::string plain = "Protocol=\"HTTP\" RootCertFile=\"\" KeyFile=\"\" CertFile=\"\" UserName=\"\"";
        ASSERT_NE(config.find(plain), std::string::npos) << config;
        config.replace(config.find(plain), plain.size(),
                       "Protocol=\"HTTPS\" RootCertFile=\"\" KeyFile=\"" + c.Key + "\" CertFile=\"" + c.Cert +
                           "\" UserName=\"" + c.UserName + "\"");
        std::ofstream(service.ConfigFile(), std::ios::binary) << config;
        service.Start();
        if (c.Exits) {
            EXPECT_EQ(service.WaitForExit(), 1);
            EXPECT_NE(service.OutputText().find(c.Reason), std::string::npos) << service.OutputText();
            continue;
        }
        EXPECT_TRUE(Eventually([&] { return service.LogText().find(c.Reason) != std::string::npos; }))
            << service.LogText();
        EXPECT_NE(service.LogText().find("holds an RSA key"), std::string::npos) << service.LogText();
        EXPECT_EQ(service.Stop(), 0);
    }
}

}  // namespace

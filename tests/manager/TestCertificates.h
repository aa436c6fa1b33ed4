#pragma once
// Certificates for the console's TLS tests, made at run time:
//
//   TTestCertificates certificates;
//   testsupport::TLoopbackHttpServer server({{certificates.ServerCertFile(), certificates.ServerKeyFile()}});
//   TEndpointClient client(server.BaseURL(), server.Port(), certificates.CaFile(), ...);

#include <filesystem>
#include <string>

namespace manager_test {

// A certificate authority and two server certificates it signed, made at run time with a key of
// their own each and written as PEM into a fresh folder (MakeTestFolder).
class TTestCertificates {
public:
    TTestCertificates();

    std::string CaFile() const { return (FFolder / "ca.crt").string(); }
    // Issued for the address 127.0.0.1.
    std::string ServerCertFile() const { return (FFolder / "server.crt").string(); }
    std::string ServerKeyFile() const { return (FFolder / "server.key").string(); }
    // Issued for the host name "elsewhere.invalid" only.
    std::string OtherHostCertFile() const { return (FFolder / "otherhost.crt").string(); }
    std::string OtherHostKeyFile() const { return (FFolder / "otherhost.key").string(); }

private:
    std::filesystem::path FFolder;
};

}  // namespace manager_test

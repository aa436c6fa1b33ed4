#pragma once
// A small HTTP/1.1 server for the console tests, on 127.0.0.1 and a free port, plain or over
// TLS, that records each request's raw bytes and gives every request the same scripted answer:
//
//   TTestHttpServer server;                                   // plain HTTP
//   server.SetAnswer(TTestHttpServer::Answer(200, "OK", "text/html; charset=ISO-8859-1", "{}"));
//   TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Config");
//   client.Get();
//   server.Requests()[0]  // "GET /Config HTTP/1.1\r\nHost: 127.0.0.1:40123\r\n\r\n"
//
// One connection at a time, one request per connection; the server closes the connection
// after its answer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

class TTestHttpServer {
public:
    struct TTls {
        std::string CertFile;
        std::string KeyFile;
    };

    // Listens at once; with ATls every connection is TLS (1.2 or 1.3, as the client offers).
    explicit TTestHttpServer(std::optional<TTls> ATls = std::nullopt);
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    uint16_t Port() const { return FPort; }
    // "http://127.0.0.1" or "https://127.0.0.1", without the port.
    std::string BaseURL() const;

    // The raw bytes written back to every request from now on; empty (also the default): the
    // request is read and never answered, and the connection is held until the client leaves.
    void SetAnswer(std::string ARawAnswer);
    // "HTTP/1.1 <code> <reason>" with Content-Type (when not empty), Content-Length and the body.
    static std::string Answer(int ACode, const std::string& AReason, const std::string& AContentType = "",
                              const std::string& ABody = "");
    // From now on the answer goes out one byte per AEvery, as a service that trickles; zero
    // (the default) sends it at once.
    void SetTrickle(std::chrono::milliseconds AEvery);

    // Each request received so far, as raw bytes (request line, headers and body).
    std::vector<std::string> Requests() const;
    // The protocol version of the last TLS connection ("TLSv1.2"), empty when none was made.
    std::string TlsVersion() const;

private:
    void Serve();
    void ServeConnection(int AConnection);

    std::optional<TTls> FTls;
    void* FSslContext = nullptr;  // SSL_CTX, kept out of the header
    int FListener = -1;
    uint16_t FPort = 0;
    mutable std::mutex FLock;
    bool FStopping = false;           // under FLock
    int FConnection = -1;             // the connection being served; under FLock
    std::string FAnswer;              // under FLock
    std::chrono::milliseconds FTrickle{0};  // under FLock
    std::vector<std::string> FRequests;  // under FLock
    std::string FTlsVersion;          // under FLock
    std::thread FThread;
};

}  // namespace manager_test

#pragma once
// A small HTTP/1.1 server for tests and the screenshot scenes, on 127.0.0.1 and a free port,
// plain or over TLS, that records each request's raw bytes and answers it with a scripted
// answer, the same for every request or one chosen per request:
//
//   TLoopbackHttpServer server;                                   // plain HTTP
//   server.SetAnswer(TLoopbackHttpServer::Answer(200, "OK", "text/html; charset=ISO-8859-1", "{}"));
//   TEndpointClient client(server.BaseURL(), server.Port(), "", "", "Config");
//   client.Get();
//   server.Requests()[0]  // "GET /Config HTTP/1.1\r\nHost: 127.0.0.1:40123\r\n\r\n"
//
//   server.SetHandler([](const TLoopbackHttpServer::TRequest& ARequest) {
//       return ARequest.Target == "/Config" ? TLoopbackHttpServer::Answer(200, "OK") : std::string();
//   });
//
// One connection at a time, one request per connection; the server closes the connection
// after its answer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TLoopbackHttpServer {
public:
    struct TTls {
        std::string CertFile;
        std::string KeyFile;
    };

    // A request as received, and its parts.
    struct TRequest {
        std::string Raw;            // request line, headers and body
        std::string Method;         // "GET"
        std::string Target;         // "/batch/Nightly%20run"
        std::string Authorization;  // the header's value, empty when absent
        std::string Body;
    };
    // The raw answer to a request; empty: never answered (see SetAnswer).
    using THandler = std::function<std::string(const TRequest&)>;

    // Listens at once; with ATls every connection is TLS (1.2 or 1.3, as the client offers).
    explicit TLoopbackHttpServer(std::optional<TTls> ATls = std::nullopt);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    uint16_t Port() const { return FPort; }
    // "http://127.0.0.1" or "https://127.0.0.1", without the port.
    std::string BaseURL() const;

    // The raw bytes written back to every request from now on; empty (also the default): the
    // request is read and never answered, and the connection is held until the client leaves.
    void SetAnswer(std::string ARawAnswer);
    // From now on each whole request is answered with what AHandler returns for it (called on
    // the serving thread); it takes the place of SetAnswer's answer.
    void SetHandler(THandler AHandler);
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
    bool FStopping = false;                 // under FLock
    int FConnection = -1;                   // the connection being served; under FLock
    std::string FAnswer;                    // under FLock
    THandler FHandler;                      // under FLock
    std::chrono::milliseconds FTrickle{0};  // under FLock
    std::vector<std::string> FRequests;     // under FLock
    std::string FTlsVersion;                // under FLock
    std::thread FThread;
};

}  // namespace testsupport

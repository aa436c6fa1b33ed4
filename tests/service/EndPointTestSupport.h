#pragma once
// What the REST tests share: a libcurl client, certificates made at run time, a raw socket for
// requests no client would send, and a free port.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "tests/support/LogCapture.h"

namespace resttest {

struct THttpReply {
    int CurlCode = 0;  // CURLE_OK (0) when the exchange worked
    std::string CurlError;
    long Status = 0;
    std::string Reason;                          // of the last status line
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;

    std::string Header(const std::string& ALowerName) const {
        auto it = Headers.find(ALowerName);
        return it == Headers.end() ? std::string() : it->second;
    }
    bool HasHeader(const std::string& ALowerName) const { return Headers.count(ALowerName) != 0; }
};

struct TCredentials {
    std::string UserName;
    std::string Password;
};

// One libcurl handle, reused between requests, so successive requests share a keep-alive
// connection as a real client's would. Not for use by two threads at once.
class TRestClient {
public:
    // ACaFile: the certificate to trust for "https"; the host name is checked as well.
    TRestClient(bool AHttps, uint16_t APort, std::string ACaFile = "");
    ~TRestClient();
    TRestClient(const TRestClient&) = delete;
    TRestClient& operator=(const TRestClient&) = delete;

    // AMethod "HEAD" asks for no body; a body is sent as given (binary-safe).
    THttpReply Request(const std::string& AMethod, const std::string& ATarget,
                       const std::optional<std::string>& ABody = std::nullopt,
                       const std::optional<TCredentials>& ACredentials = std::nullopt,
                       const std::vector<std::string>& AExtraHeaders = {});
    THttpReply Get(const std::string& ATarget, const std::optional<TCredentials>& ACredentials = std::nullopt) {
        return Request("GET", ATarget, std::nullopt, ACredentials);
    }
    // Restricts the TLS versions offered (for the test that TLS 1.3 alone is refused).
    void SetTls13Only(bool AValue) { FTls13Only = AValue; }
    std::string BaseUrl() const;

private:
    bool FHttps;
    uint16_t FPort;
    std::string FCaFile;
    bool FTls13Only = false;
    void* FCurl;
};

// A self-signed certificate for the name 127.0.0.1 and its key (ECDSA P-256, RSA 2048, or
// ECDSA on brainpoolP256r1, a curve TLS 1.2 clients do not offer by default), written as PEM
// into a fresh folder that goes with the object.
enum class TKeyKind { Ecdsa, Rsa, EcdsaBrainpool };
class TTestCertificates {
public:
    explicit TTestCertificates(TKeyKind AKind = TKeyKind::Ecdsa);
    const std::filesystem::path& Folder() const { return FFolder.Path(); }
    std::string CertFile() const { return FFolder / "server.crt"; }
    std::string KeyFile() const { return FFolder / "server.key"; }
    // A second key that does not belong to the certificate.
    std::string OtherKeyFile() const { return FFolder / "other.key"; }

private:
    testsupport::TTempFolder FFolder{"plinthar-certs"};
};

// The tests' shared folder and log capture (tests/support).
using testsupport::TLogCapture;
using testsupport::TTempFolder;

// A loopback port nothing listens on right now.
uint16_t FreePort();

// Sends ARequest on a fresh loopback connection and returns everything the server sends back
// until it closes the connection or ATimeout passes.
struct TRawReply {
    std::string Data;
    bool Closed = false;  // the server closed the connection
};
TRawReply RawExchange(uint16_t APort, const std::string& ARequest,
                      std::chrono::milliseconds ATimeout = std::chrono::seconds(20));

// A loopback connection that sends ASend (nothing, by default), then reads and sends only when
// told, and stays open until the object goes. AReceiveBuffer (bytes) shrinks what it can take
// unread.
class TIdleConnection {
public:
    explicit TIdleConnection(uint16_t APort, const std::string& ASend = "", int AReceiveBuffer = 0);
    ~TIdleConnection();
    TIdleConnection(const TIdleConnection&) = delete;
    TIdleConnection& operator=(const TIdleConnection&) = delete;
    // Waits up to ATimeout for the server to close the connection.
    bool ClosedByServer(std::chrono::milliseconds ATimeout) const;
    // What has arrived so far, waiting up to ATimeout for the first byte.
    std::string Receive(std::chrono::milliseconds ATimeout);
    // What has arrived until it holds AText or ATimeout has passed.
    std::string ReceiveUntil(const std::string& AText, std::chrono::milliseconds ATimeout);
    void Send(const std::string& AText);
    // Sends AText as far as the connection takes it; false when the connection breaks first.
    bool TrySend(const std::string& AText);
    // Reads until the server ends the connection or ATimeout passes: what came, and whether
    // the end was an orderly close or a reset.
    struct TEnding {
        std::string Data;
        bool Closed = false;
        bool Reset = false;
    };
    TEnding ReadToEnd(std::chrono::milliseconds ATimeout);

private:
    int FSocket;
};

std::string Base64(const std::string& AText);

// The cipher suite (OpenSSL's name) a TLS 1.2 handshake on a fresh loopback connection agrees
// on when the client offers ACiphers, in that order of preference; empty when the handshake
// fails. The certificate is not checked: only the suite matters here.
std::string NegotiatedCipher(uint16_t APort, const std::string& ACiphers);

}  // namespace resttest

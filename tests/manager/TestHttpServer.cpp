#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "ManagerTestSupport.h"

namespace manager_test {

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

void WriteFile(const std::string& APath, const std::function<int(FILE*)>& AWrite) {
    FILE* file = std::fopen(APath.c_str(), "w");
    // Written only if the file opened and the PEM writer returned 1; the file is closed before any
    // throw.
    const bool written = file && AWrite(file) == 1;
    if (file) std::fclose(file);
    if (!written) throw std::runtime_error("cannot write " + APath);
}

// A certificate for ACommonName with its extensions ("subjectAltName" => "IP:127.0.0.1"),
// signed by AIssuer's key, or self-signed when AIssuer is null.
TCert MakeCertificate(long ASerial, const char* ACommonName, EVP_PKEY* AKey, X509* AIssuer, EVP_PKEY* AIssuerKey,
                      const std::vector<std::pair<int, const char*>>& AExtensions) {
    TCert cert(X509_new(), X509_free);
    // Zero-based version: 2 is X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ASerial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), AKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ACommonName), -1,
                               -1, 0);
    X509* issuer = AIssuer ? AIssuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject in the context let "hash" and "keyid" compute key identifiers, so the
    // public key must be set first.
    X509V3_set_ctx(&context, issuer, cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : AExtensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension) throw std::runtime_error(std::string("bad certificate extension ") + value);
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signed after every field is set; a self-signed certificate passes its own key as AIssuerKey.
    X509_sign(cert.get(), AIssuerKey, EVP_sha256());
    return cert;
}

void WriteCertificate(const std::string& APath, X509* ACert) {
    WriteFile(APath, [&](FILE* AFile) { return PEM_write_X509(AFile, ACert); });
}

void WriteKey(const std::string& APath, EVP_PKEY* AKey) {
    WriteFile(APath, [&](FILE* AFile) {
        return PEM_write_PrivateKey(AFile, AKey, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

// Finds the header regardless of case, with "\r\n" in front so only a header line can match.
// Example: a head ending "\r\nContent-Length: 12" yields " 12" after the 17-character marker, and
// stoul skips the space to give 12; with no such header the body is taken as 0 bytes.
size_t ContentLength(const std::string& AHead) {
    std::string lower = AHead;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
}

}  // namespace

// ---- TTestCertificates

TTestCertificates::TTestCertificates() : FFolder(MakeTestFolder("plinthar-manager-certs")) {
    TKey caKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    TKey serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    TKey otherKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const TCert ca = MakeCertificate(1, "Plinthar Test CA", caKey.get(), nullptr, caKey.get(),
                                     {{NID_basic_constraints, "critical,CA:TRUE"},
                                      {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                      {NID_subject_key_identifier, "hash"}});
    const std::vector<std::pair<int, const char*>> leaf = {{NID_basic_constraints, "critical,CA:FALSE"},
                                                           {NID_ext_key_usage, "serverAuth"},
                                                           {NID_authority_key_identifier, "keyid"}};
    auto withName = [&](const char* AAltName) {
        auto extensions = leaf;
        extensions.emplace_back(NID_subject_alt_name, AAltName);
        return extensions;
    };
    const TCert server =
        MakeCertificate(2, "127.0.0.1", serverKey.get(), ca.get(), caKey.get(), withName("IP:127.0.0.1"));
    const TCert other = MakeCertificate(3, "elsewhere.invalid", otherKey.get(), ca.get(), caKey.get(),
                                        withName("DNS:elsewhere.invalid"));
    WriteCertificate(CaFile(), ca.get());
    WriteCertificate(ServerCertFile(), server.get());
    WriteKey(ServerKeyFile(), serverKey.get());
    WriteCertificate(OtherHostCertFile(), other.get());
    WriteKey(OtherHostKeyFile(), otherKey.get());
}

// ---- TTestHttpServer

TTestHttpServer::TTestHttpServer(std::optional<TTls> ATls) : FTls(std::move(ATls)) {
    // OpenSSL writes to the socket itself: a client that hangs up during the handshake (one that
    // refused the certificate) must not end the test program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (FTls) {
        // Only with ATls; a failed load frees the context and throws, so no server runs.
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        FSslContext = context;
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(context, FTls->CertFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, FTls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("the test server cannot load " + FTls->CertFile);
        }
    }
    // sin_port is left 0 by the zero-initialised address, so bind takes any free port and
    // getsockname reads back the one chosen.
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 8) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the test server cannot listen");
    FPort = ntohs(address.sin_port);
    // Started last, so Serve sees a bound, listening socket and FPort is already set.
    FThread = std::thread([this] { Serve(); });
}

// The shutdowns wake whatever the serving thread is blocked in, so join returns; the listener is
// closed only after join, when nothing uses it.
TTestHttpServer::~TTestHttpServer() {
    {
        std::lock_guard guard(FLock);
        FStopping = true;
        // Wakes the blocked accept or read; the serving thread closes the sockets.
        if (FConnection >= 0) ::shutdown(FConnection, SHUT_RDWR);
    }
    ::shutdown(FListener, SHUT_RDWR);
    FThread.join();
    ::close(FListener);
    // With no TLS this is null, which SSL_CTX_free ignores.
    SSL_CTX_free(static_cast<SSL_CTX*>(FSslContext));
}

std::string TTestHttpServer::BaseURL() const { return FTls ? "https://127.0.0.1" : "http://127.0.0.1"; }

void TTestHttpServer::SetAnswer(std::string ARawAnswer) {
    std::lock_guard guard(FLock);
    FAnswer = std::move(ARawAnswer);
}

// Example: Answer(404, "Not Found") gives "HTTP/1.1 404 Not Found\r\nContent-Length:
// 0\r\nConnection: close\r\n\r\n" with no Content-Type line.
std::string TTestHttpServer::Answer(int ACode, const std::string& AReason, const std::string& AContentType,
                                    const std::string& ABody) {
    std::string answer = "HTTP/1.1 " + std::to_string(ACode) + " " + AReason + "\r\n";
    if (!AContentType.empty()) answer += "Content-Type: " + AContentType + "\r\n";
    return answer + "Content-Length: " + std::to_string(ABody.size()) + "\r\nConnection: close\r\n\r\n" + ABody;
}

void TTestHttpServer::SetTrickle(std::chrono::milliseconds AEvery) {
    std::lock_guard guard(FLock);
    FTrickle = AEvery;
}

std::vector<std::string> TTestHttpServer::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

std::string TTestHttpServer::TlsVersion() const {
    std::lock_guard guard(FLock);
    return FTlsVersion;
}

void TTestHttpServer::Serve() {
    for (;;) {
        // After the destructor shuts the listener down, accept fails; the stop flag is read below
        // before that failure would be retried.
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard guard(FLock);
            if (FStopping) {
                if (connection >= 0) ::close(connection);
                return;
            }
            // Published under FLock so the destructor can shut this connection down to end a
            // blocked read.
            FConnection = connection;
        }
        // A failed accept while not stopping is retried.
        if (connection < 0) continue;
        ServeConnection(connection);
        // The connection is cleared and closed under FLock, so the destructor never shuts down a
        // descriptor number that has already been closed and reused.
        std::lock_guard guard(FLock);
        FConnection = -1;
        ::close(connection);
    }
}

void TTestHttpServer::ServeConnection(int AConnection) {
    // Stays empty for plain HTTP, which the receive and send helpers test to choose the socket
    // calls.
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (FTls) {
        ssl.reset(SSL_new(static_cast<SSL_CTX*>(FSslContext)));
        SSL_set_fd(ssl.get(), AConnection);
        // A failed handshake ends the connection with nothing recorded; Serve closes the socket.
        if (SSL_accept(ssl.get()) != 1) {
            ERR_clear_error();  // a client that refused the certificate
            return;
        }
        std::lock_guard guard(FLock);
        // The negotiated version string, for example "TLSv1.3", kept for TlsVersion.
        FTlsVersion = SSL_get_version(ssl.get());
    }
    const auto receive = [&](char* ABuffer, int ASize) {
        return ssl ? SSL_read(ssl.get(), ABuffer, ASize) : static_cast<int>(::recv(AConnection, ABuffer, ASize, 0));
    };
    const auto send = [&](const std::string& AData) {
        if (ssl) return SSL_write(ssl.get(), AData.data(), static_cast<int>(AData.size())) > 0;
        // MSG_NOSIGNAL stops a peer that has gone from raising SIGPIPE on plain sockets.
        return ::send(AConnection, AData.data(), AData.size(), MSG_NOSIGNAL) > 0;
    };

    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    // Reads until the blank line ending the head is seen and the body is complete. Example: with
    // "\r\n\r\n" at offset 40 and Content-Length 5, the body starts at 44 and reading stops at 49
    // bytes.
    while (headEnd == std::string::npos || request.size() < headEnd + 4 + ContentLength(request.substr(0, headEnd))) {
        const int received = receive(buffer, sizeof buffer);
        // The client closed, an error occurred or the destructor shut the socket; whatever was
        // read so far is still recorded.
        if (received <= 0) break;
        request.append(buffer, static_cast<size_t>(received));
        headEnd = request.find("\r\n\r\n");
    }
    std::string answer;
    std::chrono::milliseconds trickle{0};
    {
        std::lock_guard guard(FLock);
        // A connection that sent nothing adds no request.
        if (!request.empty()) FRequests.push_back(request);
        answer = FAnswer;
        trickle = FTrickle;
    }
    // No answer set: keep reading until the client leaves or the destructor shuts the socket, so a
    // client's timeout can be tested.
    if (answer.empty()) {
        while (receive(buffer, sizeof buffer) > 0) {
            // held open until the client gives up
        }
        return;
    }
    if (trickle.count() == 0) {
        send(answer);
    } else {
        // Ends when the client has gone (the send fails) or the server is stopped.
        for (const char byte : answer) {
            // Each byte goes out alone, then the server waits AEvery; a failed send means the
            // client has gone.
            if (!send(std::string(1, byte))) return;
            std::this_thread::sleep_for(trickle);
            std::lock_guard guard(FLock);
            // The stop flag is checked between bytes so the destructor need not wait out a long
            // answer.
            if (FStopping) return;
        }
    }
    // Sends the TLS close notice before Serve closes the socket.
    if (ssl) SSL_shutdown(ssl.get());
}

}  // namespace manager_test

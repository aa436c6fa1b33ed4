/*
 * Gives the endpoint tests their ways of talking to a running server on 127.0.0.1. TRestClient
 * sends one libcurl request per call and gathers the status, the reason phrase, the lowercased
 * headers and the body into a THttpReply. TTestCertificates writes a self-signed certificate and
 * two keys as PEM files. The socket helpers send raw or partial traffic and report whether the
 * server closed the connection or reset it. NegotiatedCipher runs a TLS 1.2 handshake and reports
 * the cipher chosen. The libcurl global setup runs once, when the first client is built.
 */
#include "tests/service/EndPointTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace resttest {

namespace {

// Global libcurl setup and teardown tied to one object's lifetime, so that cleanup runs at program
// exit and not after each client.
struct TCurlGlobal {
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~TCurlGlobal() { curl_global_cleanup(); }
};

// A function-local static is built once, on the first call; C++ makes that first construction
// thread-safe.
void EnsureCurl() { static TCurlGlobal global; }

// libcurl aborts the transfer if a write callback returns less than it was given, so the full
// count is always returned.
size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
    static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
    return ASize * ACount;
}

// Keeps the headers of the last answer: a "100 Continue" before the real one starts afresh.
size_t CollectHeader(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto& reply = *static_cast<THttpReply*>(AUser);
    std::string line(AData, ASize * ACount);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A status line starts a new answer, so earlier headers are dropped. The reason is what
    // follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found". The status number is
    // read from libcurl after the transfer, not here.
    if (line.rfind("HTTP/", 0) == 0) {
        reply.Headers.clear();
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        reply.Reason = second == std::string::npos ? std::string() : line.substr(second + 1);
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Names are lowercased so tests can look them up in one spelling; a repeated header keeps
        // only its last value. Lines without a colon, such as the blank line that ends the head,
        // are skipped.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ') ++start;
        reply.Headers[name] = line.substr(start);
    }
    return ASize * ACount;
}

// The key is written unencrypted, because both cipher and passphrase are null. The function throws
// if the file cannot be opened or written.
void WritePem(const std::filesystem::path& APath, EVP_PKEY* AKey) {
    FILE* file = fopen(APath.c_str(), "w");
    if (!file || !PEM_write_PrivateKey(file, AKey, nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error("cannot write " + APath.string());
    fclose(file);
}

}  // namespace

// ---- TRestClient

TRestClient::TRestClient(bool AHttps, uint16_t APort, std::string ACaFile)
    : FHttps(AHttps), FPort(APort), FCaFile(std::move(ACaFile)) {
    // The global libcurl setup must run before the first easy handle is made.
    EnsureCurl();
    FCurl = curl_easy_init();
}

TRestClient::~TRestClient() { curl_easy_cleanup(static_cast<CURL*>(FCurl)); }

std::string TRestClient::BaseUrl() const {
    return std::string(FHttps ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort);
}

THttpReply TRestClient::Request(const std::string& AMethod, const std::string& ATarget,
                                const std::optional<std::string>& ABody,
                                const std::optional<TCredentials>& ACredentials,
                                const std::vector<std::string>& AExtraHeaders) {
    CURL* curl = static_cast<CURL*>(FCurl);
    // Clears the options left by the previous call, so that no body, credentials or method carry
    // over. libcurl keeps its open connections across a reset.
    curl_easy_reset(curl);
    THttpReply reply;
    const std::string url = BaseUrl() + ATarget;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Send the target exactly as written, "/a/../b" included.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    // Stops libcurl from using signals for its timeouts, which matters when tests run servers on
    // other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The whole transfer is capped at 60 seconds, so a server that stalls fails the test instead
    // of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    // Both callbacks write into the local reply; the pointers are only used during
    // curl_easy_perform below.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    if (FHttps) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, FCaFile.c_str());
        // The version option packs a minimum and a maximum: FTls13Only pins both to 1.3; otherwise
        // the minimum is 1.2 and the maximum is libcurl's default.
        const long tls13 = static_cast<long>(CURL_SSLVERSION_TLSv1_3) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
        const long tls12up =
            static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, FTls13Only ? tls13 : tls12up);
    }
    // HEAD goes through NOBODY so that libcurl does not wait for a body that never comes.
    if (AMethod == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (AMethod != "GET" || ABody) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, AMethod.c_str());
    }
    if (ABody) {
        // POSTFIELDS points at the caller's string without copying it, and ABody outlives the
        // transfer. The explicit size lets bodies with zero bytes be sent whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody->size()));
    }
    if (ACredentials) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, ACredentials->UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, ACredentials->Password.c_str());
    }
    curl_slist* headers = nullptr;
    for (const auto& header : AExtraHeaders) headers = curl_slist_append(headers, header.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    // The message is copied into reply.CurlError before this buffer goes out of scope.
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    reply.CurlCode = curl_easy_perform(curl);
    reply.CurlError = error;
    // libcurl reports 0 when no response arrived, for example when the server closed before
    // answering.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
    // libcurl only reads the header list during perform, so it is freed afterwards.
    curl_slist_free_all(headers);
    return reply;
}

// ---- TTestCertificates

TTestCertificates::TTestCertificates(TKeyKind AKind) {
    // Gives a 2048-bit RSA key or a 256-bit EC key, on P-256 or brainpoolP256r1, according to
    // AKind.
    const auto newKey = [AKind] {
        if (AKind == TKeyKind::Rsa) return EVP_RSA_gen(2048);
        return EVP_EC_gen(AKind == TKeyKind::EcdsaBrainpool ? "brainpoolP256r1" : "P-256");
    };
    EVP_PKEY* key = newKey();
    // A second key of the same kind, which the certificate does not hold, is written to
    // OtherKeyFile() for tests that need a key that does not match.
    EVP_PKEY* other = newKey();
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from one hour ago until seven days ahead, so small clock differences do not make it
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signed with its own key over SHA-256.
    X509_sign(cert, key, EVP_sha256());

    FILE* file = fopen(CertFile().c_str(), "w");
    if (!file || !PEM_write_X509(file, cert)) throw std::runtime_error("cannot write the test certificate");
    fclose(file);
    WritePem(KeyFile(), key);
    WritePem(OtherKeyFile(), other);
    X509_free(cert);
    EVP_PKEY_free(key);
    EVP_PKEY_free(other);
}

// ---- sockets

uint16_t FreePort() {
    // Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The
    // socket is closed before returning, so the caller binds that port itself.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

// AReceiveBuffer of 0 or less keeps the system's default receive buffer.
int ConnectLoopback(uint16_t APort, int AReceiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Set before the connection is made, so that the window offered is small from the start.
    if (AReceiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &AReceiveBuffer, sizeof AReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(APort);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(APort));
    }
    return fd;
}

}  // namespace

TIdleConnection::TIdleConnection(uint16_t APort, const std::string& ASend, int AReceiveBuffer)
    : FSocket(ConnectLoopback(APort, AReceiveBuffer)) {
    Send(ASend);
}

void TIdleConnection::Send(const std::string& AText) {
    // A single send: a short write counts as failure and throws. Empty text sends nothing.
    if (!AText.empty() && send(FSocket, AText.data(), AText.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(AText.size()))
        throw std::runtime_error("cannot send on a loopback connection");
}

// Unlike Send, this loops over partial writes and returns false instead of throwing when the
// server stops taking data or drops the connection. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
bool TIdleConnection::TrySend(const std::string& AText) {
    for (size_t sent = 0; sent < AText.size();) {
        const ssize_t n = send(FSocket, AText.data() + sent, AText.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the server ends the connection or the deadline passes. Closed means an orderly end
// (recv gives 0) and Reset means recv failed; if the deadline passes, both stay false.
TIdleConnection::TEnding TIdleConnection::ReadToEnd(std::chrono::milliseconds ATimeout) {
    TEnding ending;
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{FSocket, POLLIN, 0};
        // poll gives 0 on timeout and -1 on error; either way the data gathered so far is
        // returned.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return ending;
        char buffer[65536];
        const ssize_t n = recv(FSocket, buffer, sizeof buffer, 0);
        if (n > 0) {
            ending.Data.append(buffer, static_cast<size_t>(n));
            continue;
        }
        ending.Closed = n == 0;
        ending.Reset = n < 0;
        return ending;
    }
}

TIdleConnection::~TIdleConnection() { close(FSocket); }

// The peek leaves any waiting byte unread. The result is true only for end of stream or an error;
// a timeout or data still waiting gives false. A timeout of 0 checks without waiting.
bool TIdleConnection::ClosedByServer(std::chrono::milliseconds ATimeout) const {
    pollfd p{FSocket, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(ATimeout.count())) <= 0) return false;
    char byte;
    return recv(FSocket, &byte, 1, MSG_PEEK) <= 0;
}

std::string TIdleConnection::Receive(std::chrono::milliseconds ATimeout) {
    std::string data;
    pollfd p{FSocket, POLLIN, 0};
    // Only the first poll waits the full timeout; the later ones wait 0, so the loop drains what
    // has already arrived and returns. A second segment arriving a few milliseconds later is left
    // for the next call.
    for (int wait = static_cast<int>(ATimeout.count()); poll(&p, 1, wait) > 0; wait = 0) {
        char buffer[65536];
        // recv must not block after poll's answer; a result of 0 (closed) or an error ends the
        // loop.
        const ssize_t n = recv(FSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

std::string TIdleConnection::ReceiveUntil(const std::string& AText, std::chrono::milliseconds ATimeout) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    std::string data;
    // The search covers all the data gathered, so text split across two reads is still found.
    while (data.find(AText) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        data += Receive(left);
        // Stops early once the server has closed, since nothing more can arrive.
        if (ClosedByServer(std::chrono::milliseconds(0))) break;
    }
    return data;
}

// Opens a fresh connection per call, sends the whole request, then reads until the server closes
// or the deadline passes. Closed is set only when recv gives 0 or fails; a deadline reached on an
// open connection leaves it false.
TRawReply RawExchange(uint16_t APort, const std::string& ARequest, std::chrono::milliseconds ATimeout) {
    TRawReply reply;
    const int fd = ConnectLoopback(APort);
    size_t sent = 0;
    while (sent < ARequest.size()) {
        const ssize_t n = send(fd, ARequest.data() + sent, ARequest.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close before it has read everything
        sent += static_cast<size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            reply.Closed = true;
            break;
        }
        reply.Data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

std::string Base64(const std::string& AText) {
    // EVP_EncodeBlock writes 4 characters per 3 input bytes, padded, plus a terminating zero: "ab"
    // needs 4 + 1 = 5, returns n = 4 and gives "YWI=". The resize drops the zero, and no line
    // breaks are inserted.
    std::string out(4 * ((AText.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(AText.data()), static_cast<int>(AText.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// ---- TLS handshakes

std::string NegotiatedCipher(uint16_t APort, const std::string& ACiphers) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // The cipher list only governs TLS 1.2 and earlier, because OpenSSL sets TLS 1.3 suites
    // separately, so both bounds are pinned to 1.2. An empty result means the list was rejected,
    // the connection failed or the handshake failed.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    std::string cipher;
    if (SSL_CTX_set_cipher_list(context, ACiphers.c_str()) == 1) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(APort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A 10-second receive timeout keeps the handshake from blocking forever on a silent
        // server.
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            SSL* tls = SSL_new(context);
            SSL_set_fd(tls, fd);
            // The context sets no verification mode, so the handshake does not need the test CA.
            if (SSL_connect(tls) == 1) cipher = SSL_get_cipher_name(tls);
            SSL_shutdown(tls);
            SSL_free(tls);
        }
        close(fd);
    }
    SSL_CTX_free(context);
    return cipher;
}

}  // namespace resttest

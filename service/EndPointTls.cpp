#include "service/EndPointTls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <string_view>
#include <tuple>

#include <openssl/err.h>

#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/SysError.h"

namespace endpoint {

namespace {

// The whole content of a certificate, key or root-certificate file, refused before it is read
// when it is no file or larger than MaxTlsFileBytes. Opened without blocking, so that a name
// that has become a pipe since it was resolved does not hold the caller; read to one byte past
// the limit at most, so that a file that grows meanwhile is refused as well.
std::string ReadTlsFile(const char* AWhat, const std::string& AFile) {
    const int fd = ::open(AFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw Exception(Format("Cannot load the %s file %s: %s", AWhat, AFile, plat::SysErrorMessage(errno)));
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } closing{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw Exception(Format("Cannot load the %s file %s: it is not a file", AWhat, AFile));
    const auto tooLarge = [&](int64_t ASize) {
        return Exception(
            Format("The %s file %s holds %d bytes; a certificate, key or root certificate file may hold "
                   "%u bytes at most",
                   AWhat, AFile, ASize, MaxTlsFileBytes));
    };
    if (status.st_size > static_cast<off_t>(MaxTlsFileBytes)) throw tooLarge(status.st_size);
    std::string text(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > MaxTlsFileBytes) throw tooLarge(static_cast<int64_t>(length));
            text.resize(std::min(text.size() * 2, MaxTlsFileBytes + 1));
        }
        const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw Exception(Format("Cannot load the %s file %s: %s", AWhat, AFile, plat::SysErrorMessage(errno)));
        if (got == 0) break;
        length += static_cast<size_t>(got);
    }
    text.resize(length);
    return text;
}

template <class Load>
void LoadFile(const char* AWhat, const std::string& AFile, Load&& ALoad) {
    if (AFile.empty()) return;
    const std::string text = ReadTlsFile(AWhat, AFile);
    try {
        ALoad(asio::buffer(text));
    } catch (const std::exception& e) {
        throw Exception(Format("Cannot load the %s file %s: %s", AWhat, AFile, std::string(e.what())));
    }
}

// Forward secrecy and authenticated encryption alone: ECDHE key exchange, AES-GCM or
// ChaCha20-Poly1305, for an ECDSA key and for an RSA key. No static RSA key exchange, no CBC.
// The server's order decides: AES-GCM first, which every TLS 1.2 client has in hardware.
constexpr const char* kCipherSuites =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

void UseTls12Only(SSL_CTX* AContext) {
    SSL_CTX_set_min_proto_version(AContext, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(AContext, TLS1_2_VERSION);
}

// The reason at the head of this thread's TLS error queue, which is emptied.
std::string TlsErrorReason(const char* AFallback) {
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    const char* reason = error == 0 ? nullptr : ERR_reason_error_string(error);
    return reason ? reason : AFallback;
}

// Empty when a client offering the endpoint's own suites completes a handshake with AServer,
// over a pair of memory buffers; else why the server side failed. Whatever the loads let
// through that no client could connect to (a key whose algorithm no suite signs with, a key
// too weak for the library's security level) shows here, before the context is used.
std::string TrialHandshakeFailure(SSL_CTX* AServer) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> clientContext(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!clientContext) return TlsErrorReason("no TLS client could be made");
    UseTls12Only(clientContext.get());
    SSL_CTX_set_cipher_list(clientContext.get(), kCipherSuites);
    SSL_CTX_set_verify(clientContext.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<SSL, decltype(&SSL_free)> server(SSL_new(AServer), SSL_free);
    std::unique_ptr<SSL, decltype(&SSL_free)> client(SSL_new(clientContext.get()), SSL_free);
    BIO* serverBio = nullptr;
    BIO* clientBio = nullptr;
    if (!server || !client || BIO_new_bio_pair(&serverBio, 0, &clientBio, 0) != 1)
        return TlsErrorReason("no trial connection could be made");
    SSL_set_bio(server.get(), serverBio, serverBio);  // each connection owns its end now
    SSL_set_bio(client.get(), clientBio, clientBio);
    SSL_set_accept_state(server.get());
    SSL_set_connect_state(client.get());
    ERR_clear_error();
    bool serverDone = false;
    bool clientDone = false;
    // A TLS 1.2 handshake takes two round trips; each turn moves every message one step.
    for (int turn = 0; turn < 8 && !(serverDone && clientDone); ++turn) {
        for (auto [connection, done, isServer] :
             {std::tuple{client.get(), &clientDone, false}, std::tuple{server.get(), &serverDone, true}}) {
            if (*done) continue;
            const int result = SSL_do_handshake(connection);
            if (result == 1) {
                *done = true;
                continue;
            }
            const int error = SSL_get_error(connection, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return TlsErrorReason(isServer ? "the handshake failed" : "the client refused the handshake");
        }
    }
    return serverDone && clientDone ? "" : "the handshake did not end";
}

// The certificate's and the key's algorithms must be one: a key of another algorithm loads
// into a place of its own beside the certificate, and the certificate is left without its key.
void CheckKeyFitsCertificate(SSL_CTX* AContext, EVP_PKEY* ACertificateKey, const std::string& ACertFile,
                             const std::string& AKeyFile) {
    EVP_PKEY* key = SSL_CTX_get0_privatekey(AContext);
    if (ACertificateKey && key && EVP_PKEY_get_base_id(ACertificateKey) != EVP_PKEY_get_base_id(key)) {
        throw Exception(
            Format("The key file %s holds an %s key, and the certificate of %s is for an %s key: a "
                   "handshake needs the certificate's own key",
                   AKeyFile, std::string(EVP_PKEY_get0_type_name(key)), ACertFile,
                   std::string(EVP_PKEY_get0_type_name(ACertificateKey))));
    }
    ERR_clear_error();
    if (SSL_CTX_check_private_key(AContext) != 1)
        throw Exception(Format("The key file %s does not belong to the certificate of %s: %s", AKeyFile, ACertFile,
                               TlsErrorReason("key values mismatch")));
}

}  // namespace

std::unique_ptr<ssl::context> MakeServerTlsContext(const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile) {
    auto tls = std::make_unique<ssl::context>(ssl::context::tlsv12_server);
    SSL_CTX* const context = tls->native_handle();
    UseTls12Only(context);
    if (SSL_CTX_set_cipher_list(context, kCipherSuites) != 1)
        throw Exception("The TLS library offers none of the cipher suites the endpoint speaks");
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
    LoadFile("certificate", ACertFile, [&](asio::const_buffer AText) { tls->use_certificate_chain(AText); });
    // Taken before the key loads: a key of another algorithm makes its own place the current one.
    X509* const certificate = ACertFile.empty() ? nullptr : SSL_CTX_get0_certificate(context);
    EVP_PKEY* const certificateKey = certificate ? X509_get0_pubkey(certificate) : nullptr;
    // A key under a passphrase is refused rather than asked about: without a callback the
    // library prompts on the program's terminal, and the caller waits for an answer.
    tls->set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
    LoadFile("key", AKeyFile, [&](asio::const_buffer AText) {
        // Both PEM forms of a sealed key say so ("BEGIN ENCRYPTED PRIVATE KEY", "Proc-Type: 4,ENCRYPTED").
        if (std::string_view(static_cast<const char*>(AText.data()), AText.size()).find("ENCRYPTED") !=
            std::string_view::npos)
            throw Exception("the key is under a passphrase, and the endpoint takes a key without one");
        tls->use_private_key(AText, ssl::context::pem);
    });
    LoadFile("root certificate", ARootCertFile,
             [&](asio::const_buffer AText) { tls->add_certificate_authority(AText); });
    tls->set_verify_mode(ssl::verify_none);
    tls->set_verify_callback([](bool APreverified, ssl::verify_context&) { return APreverified; });
    if (!ACertFile.empty() && !AKeyFile.empty()) {
        CheckKeyFitsCertificate(context, certificateKey, ACertFile, AKeyFile);
        if (const std::string failure = TrialHandshakeFailure(context); !failure.empty())
            throw Exception(
                Format("The certificate of %s and the key of %s make no TLS 1.2 handshake with the "
                       "endpoint's cipher suites: %s",
                       ACertFile, AKeyFile, failure));
    }
    return tls;
}

}  // namespace endpoint

#include "service/EndPointTls.h"

#include <exception>

#include "core/Exceptions.h"
#include "core/Format.h"

namespace endpoint {

namespace {

template <class Load>
void LoadFile(const char* AWhat, const std::string& AFile, Load&& ALoad) {
    if (AFile.empty()) return;
    try {
        ALoad();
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

}  // namespace

std::unique_ptr<ssl::context> MakeServerTlsContext(const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile) {
    auto tls = std::make_unique<ssl::context>(ssl::context::tlsv12_server);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(tls->native_handle(), TLS1_2_VERSION);
    if (SSL_CTX_set_cipher_list(tls->native_handle(), kCipherSuites) != 1)
        throw Exception("The TLS library offers none of the cipher suites the endpoint speaks");
    SSL_CTX_set_options(tls->native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    LoadFile("certificate", ACertFile, [&] { tls->use_certificate_chain_file(ACertFile); });
    LoadFile("key", AKeyFile, [&] { tls->use_private_key_file(AKeyFile, ssl::context::pem); });
    LoadFile("root certificate", ARootCertFile, [&] { tls->load_verify_file(ARootCertFile); });
    tls->set_verify_mode(ssl::verify_none);
    tls->set_verify_callback([](bool APreverified, ssl::verify_context&) { return APreverified; });
    return tls;
}

}  // namespace endpoint

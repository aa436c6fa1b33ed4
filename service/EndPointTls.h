#pragma once
// The server side of the endpoint's TLS: TLS 1.2 alone, ECDHE with AES-GCM or ChaCha20-Poly1305
// in the server's order, no client certificate asked for.

#include <cstddef>
#include <memory>
#include <string>

#include "service/EndPointAsio.h"

namespace endpoint {

// The most a certificate, key or root-certificate file may hold. Such files are a few KB (a
// chain of several certificates stays well below 64 KiB); a larger one is no certificate file,
// and reading it whole would hold the configuration route for as long as that takes.
constexpr size_t MaxTlsFileBytes = 1024 * 1024;

// A context loaded from the resolved certificate, key and root-certificate files (an empty name
// loads nothing). Throws Exception naming the file that does not load (a key under a passphrase
// among them: it is refused, never asked for), is not a file or is larger than
// MaxTlsFileBytes (said before it is read), a key that does not belong to the certificate, or
// a certificate and key that make no handshake together (a key of another algorithm than the
// certificate's loads beside it, and every handshake would fail):
//   "Cannot load the key file /etc/svc/other.key: key values mismatch"
//   "The key file /etc/svc/rsa.key holds an RSA key, and the certificate of /etc/svc/ec.crt
//    is for an EC key: a handshake needs the certificate's own key"
// Both the endpoint's start and the check of a configuration before it is saved make their
// context here, so what the check accepts is what the start will load.
std::unique_ptr<ssl::context> MakeServerTlsContext(const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile);

}  // namespace endpoint

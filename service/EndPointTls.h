#pragma once
// The server side of the endpoint's TLS: TLS 1.2 alone, ECDHE with AES-GCM or ChaCha20-Poly1305
// in the server's order, no client certificate asked for.

#include <memory>
#include <string>

#include "service/EndPointAsio.h"

namespace endpoint {

// A context loaded from the resolved certificate, key and root-certificate files (an empty name
// loads nothing). Throws Exception naming the file that does not load, or a key that does not
// belong to the certificate:
//   "Cannot load the key file /etc/svc/other.key: key values mismatch"
// Both the endpoint's start and the check of a configuration before it is saved make their
// context here, so what the check accepts is what the start will load.
std::unique_ptr<ssl::context> MakeServerTlsContext(const std::string& ACertFile, const std::string& AKeyFile,
                                                   const std::string& ARootCertFile);

}  // namespace endpoint

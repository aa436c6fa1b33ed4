#pragma once
// Where an endpoint listens and with which certificate files: resolving the names the
// configuration gives, and checking settings before a configuration is saved. No endpoint
// needs to run for either.

#include <cstdint>
#include <string>

#include "service/EndPointAsio.h"

namespace endpoint {

// Whether the protocol of a configuration is TLS: "HTTPS" in any case.
bool IsHttpsProtocol(const std::string& AProtocol);

// The file a certificate name stands for: beside the program, then in its "Certs" folder,
// then as given; empty text when none of them is a file.
//   "server.pem" => "<program folder>/server.pem" when that exists
std::string ResolveCertFile(const std::string& AFileName);

// Where an endpoint of these settings listens; an empty address binds every local address,
// as a binding without an address does. Throws Exception for text that is no address.
tcp::endpoint ListenEndpoint(const std::string& AIP, uint16_t APort);

// Throws Exception with the reason when an endpoint of these settings could not listen, so
// that a configuration is refused before it is saved rather than found broken at the next
// start: for HTTPS, a certificate or key file that is not named or not found, a root file
// named but not found, a file that does not load or a key that does not belong to the
// certificate; for every protocol, an address that is not one of this machine's or a port
// another program holds. AListeningPort is the port the running endpoint holds itself: for
// that port only the address is tried, since the running endpoint gives the port up
// before the new one takes it.
void CheckListenSettings(const std::string& AIP, uint16_t APort, const std::string& AProtocol,
                         const std::string& ACertFile, const std::string& AKeyFile, const std::string& ARootCertFile,
                         uint16_t AListeningPort);

}  // namespace endpoint

/*
 * Turns the configured address and certificate names into a listening endpoint and existing files,
 * and uses both to try settings without a running endpoint. CheckListenSettings resolves the HTTPS
 * files in a fixed order, builds a TLS context from them only so that its loading errors surface,
 * and then binds a throwaway acceptor on the address and port. Each failure becomes an Exception
 * whose text names the first thing found wrong.
 */
#include "service/EndPointListenSettings.h"

#include <filesystem>
#include <vector>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "platform/MachineRoot.h"
#include "platform/TextBytes.h"
#include "service/EndPointTls.h"

namespace endpoint {

namespace {

bool IsFile(const std::filesystem::path& APath) {
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    return std::filesystem::is_regular_file(APath, ec);
}

}  // namespace

bool IsHttpsProtocol(const std::string& AProtocol) { return plat::EqualsNoCase(AProtocol, "HTTPS"); }

std::string ResolveCertFile(const std::string& AFileName) {
    namespace fs = std::filesystem;
    if (AFileName.empty()) return "";
    const fs::path name(AFileName);
    const fs::path programFolder(plat::ProgramFolder());
    std::vector<fs::path> candidates;
    // Only a bare name is tried beside the program: "server.pem" tries "<program>/server.pem",
    // then "<program>/Certs/server.pem", then "server.pem" relative to the current directory,
    // while "keys/a.pem" skips the first.
    if (!name.has_parent_path()) candidates.push_back(programFolder / name);
    candidates.push_back(programFolder / "Certs" / name);  // a rooted name stays as it is
    candidates.push_back(name);
    for (const auto& candidate : candidates)
        if (IsFile(candidate)) return candidate.string();
    return "";
}

tcp::endpoint ListenEndpoint(const std::string& AIP, uint16_t APort) {
    beast::error_code ec;
    // A blank address becomes the IPv4 wildcard.
    const auto address = asio::ip::make_address(IsBlank(AIP) ? "0.0.0.0" : AIP, ec);
    if (ec) throw Exception(Format("%s is not an IP address", AIP));
    return {address, APort};
}

void CheckListenSettings(const std::string& AIP, uint16_t APort, const std::string& AProtocol,
                         const std::string& ACertFile, const std::string& AKeyFile, const std::string& ARootCertFile,
                         uint16_t AListeningPort) {
    if (IsHttpsProtocol(AProtocol)) {
        const auto resolve = [](const char* AWhat, const std::string& AName, bool ARequired) {
            if (IsBlank(AName)) {
                if (ARequired) throw Exception(Format("HTTPS needs a %s file, and none is named", AWhat));
                return std::string();
            }
            std::string file = ResolveCertFile(AName);
            if (file.empty())
                throw Exception(
                    Format("The %s file %s is neither beside the program, nor in its Certs folder, nor where "
                           "the name points",
                           AWhat, AName));
            return file;
        };
        // One after the other, so that the reason names the first file missing, not whichever
        // argument the compiler happened to evaluate first.
        const std::string certFile = resolve("certificate", ACertFile, true);
        const std::string keyFile = resolve("key", AKeyFile, true);
        const std::string rootCertFile = resolve("root certificate", ARootCertFile, false);
        // The context is discarded; it is built only so that unreadable files, mismatched keys and
        // failed trial handshakes throw here.
        endpoint::MakeServerTlsContext(certFile, keyFile, rootCertFile);
    }
    // Port 0 lets the system pick any free port, so only the address is tried: with APort and
    // AListeningPort both 8443, the probe binds to port 0.
    const uint16_t port = APort == AListeningPort ? 0 : APort;
    const tcp::endpoint endpoint = ListenEndpoint(AIP, port);
    // The probe's socket closes when it leaves scope, so the port is free again on return.
    asio::io_context context;
    tcp::acceptor probe(context);
    beast::error_code ec;
    probe.open(endpoint.protocol(), ec);
    // The same option TListener::Listen sets, so the probe judges the port as the real bind would.
    if (!ec) probe.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) probe.bind(endpoint, ec);
    // With port 0 only the address can have failed, so the message leaves the port out.
    if (ec && port == 0) throw Exception(Format("Cannot listen on the address %s: %s", AIP, ec.message()));
    if (ec) throw Exception(Format("Cannot listen on %s port %d: %s", AIP, static_cast<int>(APort), ec.message()));
}

}  // namespace endpoint

#include "service/EndPointBase.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/MachineRoot.h"
#include "service/EndPointAsio.h"
#include "service/EndPointListener.h"
#include "service/EndPointText.h"
#include "service/EndPointTls.h"

using namespace endpoint;

namespace {

bool IsHttpsProtocol(const std::string& AProtocol) { return UpperCase(AProtocol) == "HTTPS"; }

bool IsFile(const std::filesystem::path& APath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(APath, ec);
}

// Where an endpoint of these settings listens; an empty address binds every local address,
// as a binding without an address does. Throws Exception for text that is no address.
tcp::endpoint ListenEndpoint(const std::string& AIP, uint16_t APort) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(IsBlank(AIP) ? "0.0.0.0" : AIP, ec);
  if (ec) throw Exception(Format("%s is not an IP address", AIP));
  return {address, APort};
}

}  // namespace

TEndPointBase::TEndPointBase(std::string AIP, uint16_t APort, std::string AProtocol,
                             const std::string& ACertFile, const std::string& AKeyFile,
                             const std::string& ARootCertFile, std::string AUserName,
                             std::string APassword)
    : FIP(std::move(AIP)), FPort(APort), FProtocol(std::move(AProtocol)) {
  if (IsHttps()) {
    FCertFile = ResolveCertFile(ACertFile);
    FKeyFile = ResolveCertFile(AKeyFile);
    FRootCertFile = ResolveCertFile(ARootCertFile);
    LogInfo(Format("Cert File = %s", FCertFile));
    LogInfo(Format("Key File = %s", FKeyFile));
    LogInfo(Format("Root Cert File = %s", FRootCertFile));
  }
  FUserName = std::move(AUserName);
  FPassword = std::move(APassword);
  FCheckCredentials = IsHttps() || !IsBlank(FUserName);
}

TEndPointBase::~TEndPointBase() { Stop(); }

bool TEndPointBase::IsHttps() const { return IsHttpsProtocol(FProtocol); }

bool TEndPointBase::Started() const { return FServer != nullptr; }

void TEndPointBase::SetIdleTimeout(std::chrono::milliseconds ATimeout) { FIdleTimeout = ATimeout; }

void TEndPointBase::SetFirstHeadTimeout(std::chrono::milliseconds ATimeout) { FFirstHeadTimeout = ATimeout; }

void TEndPointBase::SetMaxConnections(size_t AValue) { FMaxConnections = AValue; }

void TEndPointBase::SetBodyBudget(uint64_t ABytes, std::chrono::milliseconds AWait) {
  FBodyBudget.SetLimit(ABytes);
  FBodyBudgetWait = AWait;
}

std::string TEndPointBase::ResolveCertFile(const std::string& AFileName) {
  namespace fs = std::filesystem;
  if (AFileName.empty()) return "";
  const fs::path name(AFileName);
  const fs::path programFolder = fs::path(plat::ProgramPath()).parent_path();
  std::vector<fs::path> candidates;
  if (!name.has_parent_path()) candidates.push_back(programFolder / name);
  candidates.push_back(programFolder / "Certs" / name);  // a rooted name stays as it is
  candidates.push_back(name);
  for (const auto& candidate : candidates)
    if (IsFile(candidate)) return candidate.string();
  return "";
}

bool TEndPointBase::Start() {
  if (FServer) return true;
  try {
    // Plain HTTP makes no TLS context: making one touches megabytes of the TLS library that
    // would stay resident for nothing.
    auto server = std::make_unique<endpoint::TListener>(
        *this, IsHttps() ? endpoint::MakeServerTlsContext(FCertFile, FKeyFile, FRootCertFile) : nullptr);
    server->Listen(ListenEndpoint(FIP, FPort));
    server->Start();
    FServer = std::move(server);
  } catch (const std::exception& e) {
    LogFatal(Format("Exception starting REST Endpoint: %s", std::string(e.what())));
    return false;
  }
  return true;
}

void TEndPointBase::Stop() {
  if (!FServer) return;
  try {
    FServer->Stop();
  } catch (...) {
    // Stopping never fails; what could not be closed goes with the process.
  }
  FServer.reset();
  FFailedChecks.Flush();
}

void TEndPointBase::CheckListenSettings(const std::string& AIP, uint16_t APort, const std::string& AProtocol,
                                        const std::string& ACertFile, const std::string& AKeyFile,
                                        const std::string& ARootCertFile, uint16_t AListeningPort) {
  if (IsHttpsProtocol(AProtocol)) {
    const auto resolve = [](const char* AWhat, const std::string& AName, bool ARequired) {
      if (IsBlank(AName)) {
        if (ARequired) throw Exception(Format("HTTPS needs a %s file, and none is named", AWhat));
        return std::string();
      }
      std::string file = ResolveCertFile(AName);
      if (file.empty())
        throw Exception(Format("The %s file %s is neither beside the program, nor in its Certs folder, nor where "
                               "the name points",
                               AWhat, AName));
      return file;
    };
    // One after the other, so that the reason names the first file missing, not whichever
    // argument the compiler happened to evaluate first.
    const std::string certFile = resolve("certificate", ACertFile, true);
    const std::string keyFile = resolve("key", AKeyFile, true);
    const std::string rootCertFile = resolve("root certificate", ARootCertFile, false);
    endpoint::MakeServerTlsContext(certFile, keyFile, rootCertFile);
  }
  const uint16_t port = APort == AListeningPort ? 0 : APort;
  const tcp::endpoint endpoint = ListenEndpoint(AIP, port);
  asio::io_context context;
  tcp::acceptor probe(context);
  beast::error_code ec;
  probe.open(endpoint.protocol(), ec);
  if (!ec) probe.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) probe.bind(endpoint, ec);
  if (ec && port == 0) throw Exception(Format("Cannot listen on the address %s: %s", AIP, ec.message()));
  if (ec) throw Exception(Format("Cannot listen on %s port %d: %s", AIP, static_cast<int>(APort), ec.message()));
}

bool TEndPointBase::CredentialsPass(const TEndPointRequest& ARequestInfo) {
  if (!FCheckCredentials) return true;
  if (!ARequestInfo.AuthExists) {
    FFailedChecks.Log(ARequestInfo.RemoteIP, Format("No AUTH Info From %s", ARequestInfo.RemoteIP));
    return false;
  }
  if (ARequestInfo.AuthUsername != FUserName) {
    FFailedChecks.Log(ARequestInfo.RemoteIP,
                      Format("Bad User Name %s From %s", ARequestInfo.AuthUsername, ARequestInfo.RemoteIP));
    return false;
  }
  if (ARequestInfo.AuthPassword != FPassword) {
    FFailedChecks.Log(ARequestInfo.RemoteIP, Format("Bad Password From %s", ARequestInfo.RemoteIP));
    return false;
  }
  return true;
}

endpoint::TAnswer TEndPointBase::Dispatch(const TEndPointRequest& ARequestInfo) {
  using K = THTTPCommandType;
  const K kind = ARequestInfo.CommandType;
  const bool getFamily = kind == K::Head || kind == K::Get || kind == K::Post;
  LogDebug(Format(getFamily ? "[EndPoint] Got %s command %s from %s" : "[EndPoint] Got new %s command %s from %s",
                  ARequestInfo.Command, ARequestInfo.Document, ARequestInfo.RemoteIP));

  endpoint::TAnswer answer;
  TEndPointResponse response;
  const char* failure = (kind == K::Put || kind == K::Delete)
                            ? "Exception occurred prcessing Endpoint command %s: %s"
                            : "[EndPoint] Error processing %s: %s";
  try {
    switch (kind) {
      case K::Get: HandleGet(ARequestInfo, response); break;
      case K::Post: HandlePost(ARequestInfo, response); break;
      case K::Put: HandlePut(ARequestInfo, response); break;
      case K::Delete: HandleDelete(ARequestInfo, response); break;
      case K::Head:
      case K::Trace:
      case K::Options: break;
      case K::Unknown:
        LogDebug(Format("Got %s Command [%s]", ARequestInfo.Command, ARequestInfo.Document));
        answer.Status = 404;
        return answer;
    }
  } catch (const EStatusError& e) {
    answer.Status = e.Status();
    answer.Reason = Format(failure, ARequestInfo.Command, std::string(e.what()));
    return answer;
  } catch (const std::exception& e) {
    answer.Status = 500;
    answer.Reason = Format(failure, ARequestInfo.Command, std::string(e.what()));
    return answer;
  } catch (...) {
    answer.Status = 500;
    answer.Reason = Format(failure, ARequestInfo.Command, std::string("unknown error"));
    return answer;
  }
  answer.Text = std::move(response.ContentText);
  answer.MediaType = std::move(response.ContentType);
  return answer;
}

void TEndPointBase::HandleGet(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandlePut(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandlePost(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandleDelete(const TEndPointRequest&, TEndPointResponse&) {}

/*
 * Turns a request line into a TEndPointRequest and runs the endpoint's life. Start builds a
 * listener wired to this object's CredentialsPass, Dispatch and failed-check sweep; Stop tears the
 * listener down and flushes the failed-check log. Dispatch routes by method kind to the virtual
 * Handle and turns its exceptions into a status and a reason. Connection threads call both methods
 * concurrently.
 */
#include "service/EndPointBase.h"

#include <exception>
#include <utility>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "service/EndPointAsio.h"
#include "service/EndPointListenSettings.h"
#include "service/EndPointListener.h"
#include "service/EndPointText.h"
#include "service/EndPointTls.h"

using namespace endpoint;

namespace {

THTTPCommandType CommandTypeOf(std::string_view AMethod) {
    using K = THTTPCommandType;
    // Matched case-sensitively, so "get" is Unknown and answers 404.
    static constexpr std::pair<std::string_view, K> kinds[] = {
        {"HEAD", K::Head}, {"GET", K::Get},     {"POST", K::Post},       {"DELETE", K::Delete},
        {"PUT", K::Put},   {"TRACE", K::Trace}, {"OPTIONS", K::Options},
    };
    for (const auto& [name, kind] : kinds)
        if (AMethod == name) return kind;
    return K::Unknown;
}

}  // namespace

TEndPointRequest RequestFor(std::string_view AMethod, std::string_view ATarget) {
    TEndPointRequest request;
    request.Command = std::string(AMethod);
    request.CommandType = CommandTypeOf(AMethod);
    // OriginFormOf first reduces an absolute target to its path, so the split below sees
    // "/log?textOnly".
    const std::string target = OriginFormOf(ATarget);
    const size_t question = target.find('?');
    // With no '?', npos makes substr take the whole target and Params stays empty.
    request.Document = target.substr(0, question);
    if (question != std::string::npos) request.Params = SplitQuery(std::string_view(target).substr(question + 1));
    return request;
}

TEndPointBase::TEndPointBase(std::string AIP, uint16_t APort, std::string AProtocol, const std::string& ACertFile,
                             const std::string& AKeyFile, const std::string& ARootCertFile, std::string AUserName,
                             std::string APassword, const TEndPointLimits& ALimits)
    : FIP(std::move(AIP)), FPort(APort), FProtocol(std::move(AProtocol)), FLimits(ALimits), FFailedChecks(FLimits) {
    if (IsHttps()) {
        FCertFile = ResolveCertFile(ACertFile);
        FKeyFile = ResolveCertFile(AKeyFile);
        FRootCertFile = ResolveCertFile(ARootCertFile);
        LogInfo("Cert File = %s", FCertFile);
        LogInfo("Key File = %s", FKeyFile);
        LogInfo("Root Cert File = %s", FRootCertFile);
    }
    FUserName = std::move(AUserName);
    FPassword = std::move(APassword);
    // Credentials are always checked on HTTPS, and on plain HTTP only when a user name is set. An
    // HTTPS endpoint with a blank name then passes only requests whose credentials carry an empty
    // user name.
    FCheckCredentials = IsHttps() || !IsBlank(FUserName);
}

TEndPointBase::~TEndPointBase() { Stop(); }

bool TEndPointBase::IsHttps() const { return IsHttpsProtocol(FProtocol); }

bool TEndPointBase::Started() const { return FServer != nullptr; }

bool TEndPointBase::Start() {
    // A second call while started does nothing and reports success.
    if (FServer) return true;
    try {
        endpoint::TRequestHandling handling;
        handling.CredentialsPass = [this](const TEndPointRequest& ARequest) { return CredentialsPass(ARequest); };
        handling.Dispatch = [this](TEndPointRequest& ARequest) { return Dispatch(ARequest); };
        handling.SweepFailedChecks = [this] { FFailedChecks.Sweep(); };
        // Plain HTTP makes no TLS context: making one touches megabytes of the TLS library that
        // would stay resident for nothing.
        auto server = std::make_unique<endpoint::TListener>(
            FLimits, std::move(handling),
            IsHttps() ? endpoint::MakeServerTlsContext(FCertFile, FKeyFile, FRootCertFile) : nullptr);
        // FServer is set only after Listen and Start both succeed, so a failure leaves Started()
        // false and a later Start tries again.
        server->Listen(ListenEndpoint(FIP, FPort));
        server->Start();
        FServer = std::move(server);
    } catch (const std::exception& e) {
        LogFatal("Exception starting REST Endpoint: %s", std::string(e.what()));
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
    // Reset runs even when Stop threw, and the failed-check log is flushed only after the listener
    // is gone.
    FServer.reset();
    FFailedChecks.Flush();
}

bool TEndPointBase::CredentialsPass(const TEndPointRequest& ARequestInfo) {
    // The checks stop at the first failure, so each refused request logs one line, keyed by its
    // remote IP.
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

endpoint::TAnswer TEndPointBase::Dispatch(TEndPointRequest& ARequestInfo) {
    using K = THTTPCommandType;
    const K kind = ARequestInfo.CommandType;
    // HEAD, GET and POST log without "new"; every other kind, Unknown included, logs with it.
    const bool getFamily = kind == K::Head || kind == K::Get || kind == K::Post;
    LogDebug(getFamily ? "[EndPoint] Got %s command %s from %s" : "[EndPoint] Got new %s command %s from %s",
             ARequestInfo.Command, ARequestInfo.Document, ARequestInfo.RemoteIP);

    endpoint::TAnswer answer;
    TEndPointResponse response;
    // PUT and DELETE failures use a reason text of their own; every other kind uses the [EndPoint]
    // one.
    const char* failure = (kind == K::Put || kind == K::Delete) ? "Exception occurred prcessing Endpoint command %s: %s"
                                                                : "[EndPoint] Error processing %s: %s";
    try {
        switch (kind) {
            case K::Get:
            case K::Post:
            case K::Put:
            case K::Delete: Handle(ARequestInfo, response); break;
            // These reach no handler, so the answer carries the empty default response.
            case K::Head:
            case K::Trace:
            case K::Options: break;
            case K::Unknown:
                LogDebug("Got %s Command [%s]", ARequestInfo.Command, ARequestInfo.Document);
                answer.Status = 404;
                return answer;
        }
    } catch (const EStatusError& e) {
        // Caught first, so its own status is used rather than 500.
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
    // Only a handler that returned normally gets here.
    answer.Text = std::move(response.ContentText);
    answer.MediaType = std::move(response.ContentType);
    return answer;
}

// The base answers every routed method with nothing; a subclass overrides it to supply the routes.
void TEndPointBase::Handle(TEndPointRequest&, TEndPointResponse&) {}

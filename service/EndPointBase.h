#pragma once
// The framing of the service's REST interface: one listening address and port, plain HTTP
// or TLS 1.2, basic credentials, the endpoint's limits, a debug line per request and one
// handler for the methods that have routes (GET, PUT, POST, DELETE). It knows no routes;
// TPlintharServiceEndPoint supplies them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/EndPointError.h"
#include "service/EndPointLimits.h"
#include "service/EndPointText.h"
#include "service/FailedCredentialLog.h"

// The method kinds a request is told apart by; anything else is Unknown (PATCH, say).
enum class THTTPCommandType { Unknown, Head, Get, Post, Delete, Put, Trace, Options };

// One request as a handler sees it.
struct TEndPointRequest {
    std::string Command;  // the method as sent: "GET"
    THTTPCommandType CommandType = THTTPCommandType::Unknown;
    std::string Document;             // target up to the first '?', not decoded: "/batch/A%20B"
    std::vector<std::string> Params;  // decoded query items: "?textOnly&a=%31" => {"textOnly", "a=1"}
    // The body as sent; none when the request has none. A handler may take it
    // (std::move(*Body)) instead of copying a body of many mebibytes.
    std::optional<std::string> Body;
    std::string ContentType;  // the Content-Type field as sent, "" without one
    std::string RemoteIP;     // "127.0.0.1"
    bool AuthExists = false;  // the request carried basic credentials
    std::string AuthUsername;
    std::string AuthPassword;
};

// A request as its request line gives it: the method's kind by its name (as sent, in upper
// case), the target in origin form (OriginFormOf) cut into the document and the query items.
//   ("GET", "http://h:1/log?textOnly") => Command "GET", Get, Document "/log", Params {"textOnly"}
TEndPointRequest RequestFor(std::string_view AMethod, std::string_view ATarget);

// What a handler answers: the body text (UTF-8), sent in ISO-8859-1; empty means no body.
// ContentType is the body's media type, which the answer names with that charset:
// "application/json" => "Content-Type: application/json; charset=ISO-8859-1".
struct TEndPointResponse {
    std::string ContentText;
    std::string ContentType = "text/html";
};

namespace endpoint {
class TListener;
}  // namespace endpoint

class TEndPointBase {
public:
    // Builds the endpoint without starting it; it serves within ALimits for as long as it
    // exists. Certificate, key and root-certificate names are resolved now
    // (endpoint::ResolveCertFile) and only matter for the protocol "HTTPS".
    TEndPointBase(std::string AIP, uint16_t APort, std::string AProtocol, const std::string& ACertFile,
                  const std::string& AKeyFile, const std::string& ARootCertFile, std::string AUserName,
                  std::string APassword, const TEndPointLimits& ALimits = {});
    virtual ~TEndPointBase();

    TEndPointBase(const TEndPointBase&) = delete;
    TEndPointBase& operator=(const TEndPointBase&) = delete;

    // Makes the TLS context (HTTPS only), binds and starts the listener thread, which serves
    // until the endpoint stops. False after the fatal line "Exception starting REST Endpoint:
    // ..." when any of it fails.
    bool Start();
    // Stops listening and ends every connection at once: waits for a request head, a body or
    // room to write an answer are cancelled, so no client holds a stop up. Handlers already
    // running finish first, then the connection threads are joined. Never fails. A subclass
    // whose handlers use its own members calls it from its own destructor, before those go.
    void Stop();
    bool Started() const;
    uint16_t Port() const { return FPort; }
    const TEndPointLimits& Limits() const { return FLimits; }

    // What one request goes through once it has been read, no socket needed: the credentials
    // (checked from the head alone, before any of the body is read), then the debug line, the
    // dispatch by method to the handler and the 500 (or EStatusError's status) of a failing one.
    // Called on connection threads, several at once.
    bool CredentialsPass(const TEndPointRequest& ARequestInfo);
    endpoint::TAnswer Dispatch(TEndPointRequest& ARequestInfo);

protected:
    // Answers a GET, PUT, POST or DELETE (ARequestInfo.CommandType); answering nothing is a 200
    // without a body. Called on the connection's thread, several at once. An exception answers
    // 500 with its message in the reason phrase; an EStatusError answers its own status.
    virtual void Handle(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo);

private:
    bool IsHttps() const;

    std::string FIP;
    uint16_t FPort;
    std::string FProtocol;
    std::string FCertFile;
    std::string FKeyFile;
    std::string FRootCertFile;
    std::string FUserName;
    std::string FPassword;
    bool FCheckCredentials = false;
    const TEndPointLimits FLimits;
    TFailedCredentialLog FFailedChecks;
    std::unique_ptr<endpoint::TListener> FServer;
};

#pragma once
// The framing of the service's REST interface: one listening address and port, plain HTTP
// or TLS 1.2, basic credentials, a debug line per request and four handlers chosen by the
// request's method. It knows no routes; TPlintharServiceEndPoint supplies them.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "service/BodyBudget.h"
#include "service/EndPointError.h"
#include "service/FailedCredentialLog.h"

// The method kinds a request is told apart by; anything else is Unknown (PATCH, say).
enum class THTTPCommandType { Unknown, Head, Get, Post, Delete, Put, Trace, Options };

// One request as a handler sees it.
struct TEndPointRequest {
  std::string Command;                      // the method as sent: "GET"
  THTTPCommandType CommandType = THTTPCommandType::Unknown;
  std::string Document;                     // target up to the first '?', not decoded: "/batch/A%20B"
  std::vector<std::string> Params;          // decoded query items: "?textOnly&a=%31" => {"textOnly", "a=1"}
  // The body; null when the request has none. The stream owns the bytes, so a handler may
  // take them (std::move(*PostStream).str()) instead of copying a body of many mebibytes.
  std::istringstream* PostStream = nullptr;
  std::string ContentType;                  // the Content-Type field as sent, "" without one
  std::string RemoteIP;                     // "127.0.0.1"
  bool AuthExists = false;                  // the request carried basic credentials
  std::string AuthUsername;
  std::string AuthPassword;
};

// What a handler answers: the body text (UTF-8), sent in ISO-8859-1; empty means no body.
// ContentType is the body's media type, which the answer names with that charset:
// "application/json" => "Content-Type: application/json; charset=ISO-8859-1".
struct TEndPointResponse {
  std::string ContentText;
  std::string ContentType = "text/html";
};

namespace endpoint {
class TConnection;
class TListener;
struct TAnswer;
}  // namespace endpoint

class TEndPointBase {
 public:
  // Builds the endpoint without starting it. Certificate, key and root-certificate names
  // are resolved now (endpoint::ResolveCertFile) and only matter for the protocol "HTTPS".
  TEndPointBase(std::string AIP, uint16_t APort, std::string AProtocol,
                const std::string& ACertFile, const std::string& AKeyFile,
                const std::string& ARootCertFile, std::string AUserName, std::string APassword);
  virtual ~TEndPointBase();

  TEndPointBase(const TEndPointBase&) = delete;
  TEndPointBase& operator=(const TEndPointBase&) = delete;

  // Makes the TLS context (HTTPS only), binds and starts the listener thread. False after the
  // fatal line "Exception starting REST Endpoint: ..." when any of it fails.
  bool Start();
  // Stops listening and ends every connection at once: waits for a request head, a body or
  // room to write an answer are cancelled, so no client holds a stop up. Handlers already
  // running finish first, then the connection threads are joined. Never fails. A subclass
  // whose handlers use its own members calls it from its own destructor, before those go.
  void Stop();
  bool Started() const;
  uint16_t Port() const { return FPort; }

  // How long a connection may wait for the next request (or for the rest of one) before it is
  // closed: 60 s. Tests shorten it.
  void SetIdleTimeout(std::chrono::milliseconds ATimeout);
  // How long a new connection may take for its TLS handshake and first request head together:
  // FirstHeadTimeout. Tests shorten it.
  void SetFirstHeadTimeout(std::chrono::milliseconds ATimeout);
  // How many connections are served at once: MaxConnections. Each holds a thread and four
  // descriptors. When all places are taken, a new connection takes the place of the one that
  // has waited longest without work; when all are at work, it is closed. Tests lower it.
  void SetMaxConnections(size_t AValue);
  // How many bytes of request bodies are held at once across all connections, and how long a
  // body of announced length waits for room before it is answered 503: MaxBodyBytesAtOnce and
  // BodyRoomWait. Tests lower them.
  void SetBodyBudget(uint64_t ABytes, std::chrono::milliseconds AWait);

  // Request bodies above this size answer 413 without being read.
  static constexpr uint64_t MaxBodySize = 64ull * 1024 * 1024;
  static constexpr uint64_t MaxBodyBytesAtOnce = 256ull * 1024 * 1024;
  static constexpr std::chrono::seconds BodyRoomWait{10};
  static constexpr size_t MaxConnections = 512;
  static constexpr std::chrono::seconds FirstHeadTimeout{10};
  // Reason phrases are cut to this many characters.
  static constexpr size_t MaxReasonLength = 1024;

 protected:
  // Called on the connection's thread, several at once. An exception answers 500 with its
  // message in the reason phrase; an EStatusError answers its own status.
  virtual void HandleGet(const TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo);
  virtual void HandlePut(const TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo);
  virtual void HandlePost(const TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo);
  virtual void HandleDelete(const TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo);

 private:
  friend class endpoint::TConnection;
  friend class endpoint::TListener;

  // Everything one request goes through once its header has been read: the credentials,
  // the debug line, the dispatch by method and the 500 of a failing handler.
  bool CredentialsPass(const TEndPointRequest& ARequestInfo);
  endpoint::TAnswer Dispatch(const TEndPointRequest& ARequestInfo);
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
  // The limits below are read by the listener and the connection threads.
  std::atomic<std::chrono::milliseconds> FIdleTimeout{std::chrono::seconds(60)};
  std::atomic<std::chrono::milliseconds> FFirstHeadTimeout{FirstHeadTimeout};
  std::atomic<size_t> FMaxConnections{MaxConnections};
  std::atomic<std::chrono::milliseconds> FBodyBudgetWait{BodyRoomWait};
  TBodyBudget FBodyBudget{MaxBodyBytesAtOnce};
  TFailedCredentialLog FFailedChecks;
  std::unique_ptr<endpoint::TListener> FServer;
};

// Each io_context here is run by one thread only (the listener's, or its connection's), and
// what other threads post goes through the scheduler's mutex, so Asio's memory fences around
// handlers buy nothing; without them ThreadSanitizer, which does not model fences, can follow.
#define BOOST_ASIO_DISABLE_FENCED_BLOCK 1

#include "service/EndPointBase.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/FreeMemory.h"
#include "platform/MachineRoot.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace detail {

constexpr const char* kRealm = "Enter User name and Password";
constexpr const char* kBodyContentType = "text/html; charset=ISO-8859-1";
// A request with a body of this size leaves a heap many times as big behind (the body, its
// text, the parsed values, the copies the writers queue): after it, what was freed goes back
// to the system.
constexpr size_t kTrimAfterBodySize = 1024 * 1024;

// Beast of this Boost speaks boost::string_view.
std::string_view View(beast::string_view AText) { return {AText.data(), AText.size()}; }

std::string UpperCase(std::string AText) {
  for (char& c : AText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return AText;
}

// The reason phrase of a status line: the text in ISO-8859-1, cut to kMaxReasonLength
// characters, control characters blanked. An error message may quote a whole body, and a
// status line of megabytes is one that clients cannot read.
std::string ReasonPhrase(std::string_view AText) {
  // A Latin-1 character is one byte and never more than four in UTF-8: converting this much
  // is enough, and the cut falls before a character, never inside one.
  size_t end = std::min(AText.size(), 4 * TEndPointBase::MaxReasonLength);
  while (end > 0 && end < AText.size() && (static_cast<unsigned char>(AText[end]) & 0xC0) == 0x80) --end;
  std::string reason = BlankControls(plat::Utf8ToLatin1(AText.substr(0, end)));
  if (reason.size() > TEndPointBase::MaxReasonLength) reason.resize(TEndPointBase::MaxReasonLength);
  return reason;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query items are decoded as forms send them: "a+b%3D1" => "a b=1". A '%' not followed by two
// hexadecimal digits stays as it is.
std::string DecodeQueryItem(std::string_view AItem) {
  std::string out;
  out.reserve(AItem.size());
  for (size_t i = 0; i < AItem.size(); ++i) {
    const char c = AItem[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < AItem.size() && HexDigit(AItem[i + 1]) >= 0 &&
               HexDigit(AItem[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(AItem[i + 1]) * 16 + HexDigit(AItem[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitQuery(std::string_view AQuery) {
  std::vector<std::string> items;
  while (!AQuery.empty()) {
    const size_t amp = AQuery.find('&');
    const std::string_view item = AQuery.substr(0, amp);
    if (!item.empty()) items.push_back(DecodeQueryItem(item));
    if (amp == std::string_view::npos) break;
    AQuery.remove_prefix(amp + 1);
  }
  return items;
}

// Strict Base64 (RFC 4648 alphabet, padding required): "dTpw" => "u:p"; nullopt when malformed.
std::optional<std::string> DecodeBase64(std::string_view AText) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (AText.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < AText.size(); i += 4) {
    const bool last = i + 4 == AText.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = AText[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pads;
      } else if (pads > 0 || (v[k] = value(c)) < 0) {
        return std::nullopt;
      }
    }
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (pads < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pads < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

bool IsValidUtf8(std::string_view AText) {
  size_t i = 0;
  while (i < AText.size()) {
    const auto c = static_cast<unsigned char>(AText[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > AText.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(AText[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

struct TCredentials {
  std::string UserName;
  std::string Password;
};

// "Basic dTpw" => {"u", "p"}. Credentials arrive as bytes; UTF-8 is taken as it is, anything
// else is read in the system's ANSI code page so that the user name can be logged.
std::optional<TCredentials> ParseBasicAuth(std::string_view AHeader) {
  const size_t space = AHeader.find(' ');
  if (space == std::string_view::npos || UpperCase(std::string(AHeader.substr(0, space))) != "BASIC")
    return std::nullopt;
  std::string_view token = AHeader.substr(space + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  auto decoded = DecodeBase64(token);
  if (!decoded) return std::nullopt;
  if (!IsValidUtf8(*decoded)) decoded = plat::AnsiToUtf8(*decoded);
  const size_t colon = decoded->find(':');
  if (colon == std::string::npos) return TCredentials{*decoded, ""};
  return TCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

THTTPCommandType CommandTypeOf(http::verb AVerb) {
  switch (AVerb) {
    case http::verb::head: return THTTPCommandType::Head;
    case http::verb::get: return THTTPCommandType::Get;
    case http::verb::post: return THTTPCommandType::Post;
    case http::verb::delete_: return THTTPCommandType::Delete;
    case http::verb::put: return THTTPCommandType::Put;
    case http::verb::trace: return THTTPCommandType::Trace;
    case http::verb::options: return THTTPCommandType::Options;
    default: return THTTPCommandType::Unknown;
  }
}

bool IsFile(const std::filesystem::path& APath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(APath, ec);
}

}  // namespace detail

// ----------------------------------------------------------------------------------------------

// The answer to one request before it is framed: status, reason phrase (empty: the standard
// one) and body text. A 401 carries the challenge and the server's own page instead.
struct TEndPointBase::TAnswer {
  unsigned Status = 200;
  std::string Reason;
  std::string Text;
};

// The listener: an acceptor on its own io_context and thread, and the connections it made.
class TEndPointBase::TServer {
 public:
  explicit TServer(TEndPointBase& AOwner) : Owner(AOwner) {}

  // Accepts one connection after another, each onto the listener's context first; Admit then
  // gives it a context and a thread of its own.
  void AcceptNext();
  // Serves an accepted connection, or closes it: beyond the connection limit, or when no
  // thread or context can be made for it (out of descriptors or memory). Either way the
  // listener goes on. Finished connections are reaped here, so a long-running server keeps
  // no dead threads.
  void Admit(tcp::socket APeer);

  TEndPointBase& Owner;
  asio::io_context ListenContext;
  tcp::acceptor Acceptor{ListenContext};
  asio::steady_timer RetryTimer{ListenContext};
  std::unique_ptr<ssl::context> Tls;
  std::thread Listener;
  std::mutex Mutex;
  std::list<std::shared_ptr<TConnection>> Connections;
  // Whether the limit, or a failing accept, has been logged since things were last normal;
  // a client that keeps hitting either would otherwise fill the log. Listener thread only.
  bool LimitLogged = false;
  bool AcceptFailureLogged = false;

 private:
  void ReapFinished();
};

// One client connection, served by a thread of its own. Each step (TLS handshake, reading a
// header, reading a body, writing an answer) is an asynchronous operation run to its end on the
// connection's own io_context, so the session reads as a plain loop and still has time limits.
class TEndPointBase::TConnection {
 public:
  // Making the socket's context takes descriptors of its own, so this can fail.
  explicit TConnection(TEndPointBase& AOwner) : FOwner(AOwner), FSocket(FContext), FTimer(FContext) {}

  // Takes over a socket accepted on the listener's context. Should it fail, APeer keeps the
  // socket (and closes it).
  void Adopt(tcp::socket& APeer) {
    FSocket.assign(APeer.local_endpoint().protocol(), APeer.native_handle());
    APeer.release();
  }
  bool Done() const { return FDone; }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

  void Launch() {
    FThread = std::thread([this] {
      try {
        Serve();
      } catch (...) {
        // An error on a connection ends that connection, never the server.
      }
      beast::error_code ignored;
      FSocket.close(ignored);  // the client learns at once that nothing more comes
      FDone = true;
    });
  }

  // Asks the connection to end: a wait for the next request (or for a body, or a handshake)
  // is cancelled at once; an answer being written is finished first.
  void RequestStop() {
    FStopRequested = true;
    asio::post(FContext, [this] {
      if (FCancellable && FCancel) FCancel();
    });
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Runs one operation to its end; an operation that waits longer than the idle time-out is
  // cancelled.
  template <class Initiate>
  beast::error_code Run(bool ACancellable, Initiate&& AInitiate) {
    beast::error_code result = asio::error::operation_aborted;
    if (ACancellable && FStopRequested) return result;
    if (FContext.stopped()) FContext.restart();
    ExtendDeadline();
    FCancellable = ACancellable;
    bool done = false;
    AInitiate([&result, &done](beast::error_code ec, auto&&...) {
      result = ec;
      done = true;
    });
    while (!done && FContext.run_one() > 0) {
    }
    FCancellable = false;
    return result;
  }

  // Every operation gets the whole idle time-out from its start. Setting a timer per
  // operation would cost system calls on every request; the one timer here wakes once per
  // time-out instead and finds either an operation overdue or the deadline moved on.
  void ExtendDeadline() {
    FDeadline = Clock::now() + FOwner.FIdleTimeout;
    if (!FTimerArmed) ArmTimer();
  }

  void ArmTimer() {
    FTimerArmed = true;
    FTimer.expires_at(FDeadline);
    FTimer.async_wait([this](beast::error_code ec) {
      FTimerArmed = false;
      if (ec) return;
      if (Clock::now() < FDeadline) {
        ArmTimer();
      } else if (FCancel) {
        FCancel();
      }
    });
  }

  void Serve() {
    beast::error_code ec;
    const auto remote = FSocket.remote_endpoint(ec);
    FRemoteIP = ec ? std::string() : remote.address().to_string();
    // Answers go out in one write each; a 100 Continue should not wait for an acknowledgement.
    FSocket.set_option(tcp::no_delay(true), ec);
    if (FOwner.FServer->Tls && FOwner.IsHttps()) {
      beast::ssl_stream<tcp::socket> tls(std::move(FSocket), *FOwner.FServer->Tls);
      TCancelScope scope(*this, [&tls] {
        beast::error_code ignored;
        beast::get_lowest_layer(tls).cancel(ignored);
      });
      if (Run(true, [&](auto h) { tls.async_handshake(ssl::stream_base::server, std::move(h)); }))
        return;
      ServeRequests(tls);
    } else {
      TCancelScope scope(*this, [this] {
        beast::error_code ignored;
        FSocket.cancel(ignored);
      });
      ServeRequests(FSocket);
    }
  }

  // What a stop request or an overdue operation cancels, for as long as that stream exists.
  struct TCancelScope {
    TCancelScope(TConnection& AConnection, std::function<void()> ACancel) : Connection(AConnection) {
      Connection.FCancel = std::move(ACancel);
    }
    ~TCancelScope() {
      Connection.FCancel = nullptr;
      Connection.FTimer.cancel();
    }
    TConnection& Connection;
  };

  template <class Stream>
  void ServeRequests(Stream& AStream) {
    beast::flat_buffer buffer;
    while (!FStopRequested) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(MaxBodySize);
      beast::error_code ec =
          Run(true, [&](auto h) { http::async_read_header(AStream, buffer, parser, std::move(h)); });
      if (ec) {
        RefuseRequest(AStream, ec, parser.get().version());
        return;
      }
      auto& header = parser.get();
      TEndPointRequest request = RequestOf(header);

      // Credentials come from the header alone: a client that fails them gets its 401 before
      // one byte of its body has been read, and the connection closes unless nothing is left.
      if (!FOwner.CredentialsPass(request)) {
        TAnswer challenge{401, "", ""};
        if (!Answer(AStream, challenge, header.version(), header.keep_alive() && parser.is_done()))
          return;
        continue;
      }

      if (!parser.is_done()) {
        if (beast::iequals(header[http::field::expect], "100-continue")) {
          http::response<http::empty_body> proceed{http::status::continue_, header.version()};
          if (Run(false, [&](auto h) { http::async_write(AStream, proceed, std::move(h)); })) return;
        }
        ec = Run(true, [&](auto h) { http::async_read(AStream, buffer, parser, std::move(h)); });
        if (ec) {
          RefuseRequest(AStream, ec, header.version());
          return;
        }
      }

      const size_t bodySize = parser.get().body().size();
      TAnswer answer;
      {
        // The body moves into the stream, and goes with it before the answer is written.
        std::optional<std::istringstream> body;
        if (bodySize > 0) {
          body.emplace(std::move(parser.get().body()));
          request.PostStream = &*body;
        }
        answer = FOwner.Dispatch(request);
      }
      if (bodySize >= detail::kTrimAfterBodySize) plat::ReturnFreedMemory();
      if (!Answer(AStream, answer, header.version(), header.keep_alive())) return;
    }
  }

  TEndPointRequest RequestOf(const http::request<http::string_body>& AHeader) const {
    TEndPointRequest request;
    request.Command = std::string(detail::View(AHeader.method_string()));
    request.CommandType = detail::CommandTypeOf(AHeader.method());
    const std::string_view target = detail::View(AHeader.target());
    const size_t question = target.find('?');
    request.Document = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.Params = detail::SplitQuery(target.substr(question + 1));
    request.RemoteIP = FRemoteIP;
    const auto auth = AHeader.find(http::field::authorization);
    if (auth != AHeader.end()) {
      if (auto credentials = detail::ParseBasicAuth(detail::View(auth->value()))) {
        request.AuthExists = true;
        request.AuthUsername = std::move(credentials->UserName);
        request.AuthPassword = std::move(credentials->Password);
      }
    }
    return request;
  }

  // A request that cannot be served ends its connection: one that broke a limit or the
  // protocol gets a last answer first; a client that went away or idled too long gets none.
  template <class Stream>
  void RefuseRequest(Stream& AStream, const beast::error_code& AError, unsigned AVersion) {
    if (AError.category() != http::make_error_code(http::error::bad_target).category()) return;
    if (AError == http::error::end_of_stream || AError == http::error::partial_message) return;
    TAnswer refusal;
    if (AError == http::error::header_limit)
      refusal.Status = 431;
    else if (AError == http::error::body_limit)
      refusal.Status = 413;
    else
      refusal.Status = 400;
    Answer(AStream, refusal, AVersion == 10 ? 10 : 11, false);
  }

  // Frames and writes one answer; true when the connection stays open for the next request.
  template <class Stream>
  bool Answer(Stream& AStream, const TAnswer& AAnswer, unsigned AVersion, bool AKeepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(AAnswer.Status), AVersion};
    if (!AAnswer.Reason.empty())
      response.reason(detail::ReasonPhrase(AAnswer.Reason));
    if (AAnswer.Status == 401) {
      response.set(http::field::www_authenticate, std::string("Basic realm=\"") + detail::kRealm + "\"");
      response.set(http::field::content_type, "text/html; charset=utf-8");
      response.body() =
          "<html><head><title>401 Unauthorized</title></head>"
          "<body><h1>401 Unauthorized</h1></body></html>";
    } else if (!AAnswer.Text.empty()) {
      response.set(http::field::content_type, detail::kBodyContentType);
      response.body() = plat::Utf8ToLatin1(AAnswer.Text);
    }
    response.content_length(response.body().size());
    response.keep_alive(AKeepAlive);
    if (Run(false, [&](auto h) { http::async_write(AStream, response, std::move(h)); })) return false;
    return AKeepAlive && !FStopRequested;
  }

  TEndPointBase& FOwner;
  asio::io_context FContext;
  tcp::socket FSocket;
  std::string FRemoteIP;
  std::thread FThread;
  asio::steady_timer FTimer;
  Clock::time_point FDeadline;
  bool FTimerArmed = false;       // touched on the connection's thread only
  std::function<void()> FCancel;  // likewise
  bool FCancellable = false;      // likewise
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FDone{false};
};

void TEndPointBase::TServer::AcceptNext() {
  Acceptor.async_accept([this](beast::error_code ec, tcp::socket APeer) {
    if (ec == asio::error::operation_aborted || !Acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors (EMFILE, ENFILE) or memory, say: wait a moment rather than spin.
      if (!AcceptFailureLogged) LogError(Format("[EndPoint] Cannot accept connections: %s", ec.message()));
      AcceptFailureLogged = true;
      RetryTimer.expires_after(std::chrono::milliseconds(50));
      RetryTimer.async_wait([this](beast::error_code e) {
        if (!e) AcceptNext();
      });
      return;
    }
    AcceptFailureLogged = false;
    Admit(std::move(APeer));
    AcceptNext();
  });
}

void TEndPointBase::TServer::ReapFinished() {
  for (auto it = Connections.begin(); it != Connections.end();) {
    if ((*it)->Done()) {
      (*it)->Join();
      it = Connections.erase(it);
    } else {
      ++it;
    }
  }
}

void TEndPointBase::TServer::Admit(tcp::socket APeer) {
  beast::error_code ignored;
  const auto remote = APeer.remote_endpoint(ignored);
  const std::string remoteIP = ignored ? std::string() : remote.address().to_string();
  std::lock_guard lock(Mutex);
  ReapFinished();
  const size_t limit = Owner.FMaxConnections;
  if (Connections.size() >= limit) {
    if (!LimitLogged)
      LogError(Format("[EndPoint] %d connections are open; closing new ones until one ends",
                      static_cast<int64_t>(limit)));
    LimitLogged = true;
    return;  // APeer closes
  }
  try {
    auto connection = std::make_shared<TConnection>(Owner);
    connection->Adopt(APeer);
    Connections.push_back(connection);
    try {
      connection->Launch();
    } catch (...) {
      Connections.pop_back();
      throw;
    }
    LimitLogged = false;
  } catch (const std::exception& e) {
    LogError(Format("[EndPoint] Closed the connection from %s: %s", remoteIP, std::string(e.what())));
  }
}

// ----------------------------------------------------------------------------------------------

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

bool TEndPointBase::IsHttps() const { return detail::UpperCase(FProtocol) == "HTTPS"; }

bool TEndPointBase::Started() const { return FServer != nullptr; }

void TEndPointBase::SetIdleTimeout(std::chrono::milliseconds ATimeout) { FIdleTimeout = ATimeout; }

void TEndPointBase::SetMaxConnections(size_t AValue) { FMaxConnections = AValue; }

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
    if (detail::IsFile(candidate)) return candidate.string();
  return "";
}

bool TEndPointBase::Start() {
  if (FServer) return true;
  auto server = std::make_unique<TServer>(*this);
  try {
    // The TLS context is made for both protocols, so a broken TLS library stops the start even
    // for plain HTTP. Only TLS 1.2 is offered; no client certificate is asked for.
    server->Tls = std::make_unique<ssl::context>(ssl::context::tlsv12_server);
    SSL_CTX_set_min_proto_version(server->Tls->native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(server->Tls->native_handle(), TLS1_2_VERSION);
    if (IsHttps()) {
      if (!FCertFile.empty()) server->Tls->use_certificate_chain_file(FCertFile);
      if (!FKeyFile.empty()) server->Tls->use_private_key_file(FKeyFile, ssl::context::pem);
      if (!FRootCertFile.empty()) server->Tls->load_verify_file(FRootCertFile);
      server->Tls->set_verify_mode(ssl::verify_none);
      server->Tls->set_verify_callback([](bool APreverified, ssl::verify_context&) { return APreverified; });
    }

    // An empty address binds every local address, as a binding without an address does.
    const auto address = asio::ip::make_address(IsBlank(FIP) ? "0.0.0.0" : FIP);
    const tcp::endpoint endpoint(address, FPort);
    server->Acceptor.open(endpoint.protocol());
    server->Acceptor.set_option(asio::socket_base::reuse_address(true));
    server->Acceptor.bind(endpoint);
    server->Acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (const std::exception& e) {
    LogFatal(Format("Exception starting REST Endpoint: %s", std::string(e.what())));
    return false;
  }

  FServer = std::move(server);
  FServer->AcceptNext();
  FServer->Listener = std::thread([s = FServer.get()] { s->ListenContext.run(); });
  return true;
}

void TEndPointBase::Stop() {
  if (!FServer) return;
  try {
    TServer& s = *FServer;
    asio::post(s.ListenContext, [&s] {
      beast::error_code ignored;
      s.Acceptor.close(ignored);
      s.RetryTimer.cancel();
    });
    if (s.Listener.joinable()) s.Listener.join();
    std::list<std::shared_ptr<TConnection>> connections;
    {
      std::lock_guard lock(s.Mutex);
      connections.swap(s.Connections);
    }
    for (auto& connection : connections) connection->RequestStop();
    for (auto& connection : connections) connection->Join();
  } catch (...) {
    // Stopping never fails; what could not be closed goes with the process.
  }
  FServer.reset();
}

bool TEndPointBase::CredentialsPass(const TEndPointRequest& ARequestInfo) const {
  if (!FCheckCredentials) return true;
  if (!ARequestInfo.AuthExists) {
    LogError(Format("No AUTH Info From %s", ARequestInfo.RemoteIP));
    return false;
  }
  if (ARequestInfo.AuthUsername != FUserName) {
    LogError(Format("Bad User Name %s From %s", ARequestInfo.AuthUsername, ARequestInfo.RemoteIP));
    return false;
  }
  if (ARequestInfo.AuthPassword != FPassword) {
    LogError(Format("Bad Password From %s", ARequestInfo.RemoteIP));
    return false;
  }
  return true;
}

TEndPointBase::TAnswer TEndPointBase::Dispatch(const TEndPointRequest& ARequestInfo) {
  using K = THTTPCommandType;
  const K kind = ARequestInfo.CommandType;
  const bool getFamily = kind == K::Head || kind == K::Get || kind == K::Post;
  LogDebug(Format(getFamily ? "[EndPoint] Got %s command %s from %s" : "[EndPoint] Got new %s command %s from %s",
                  ARequestInfo.Command, ARequestInfo.Document, ARequestInfo.RemoteIP));

  TAnswer answer;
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
  } catch (const std::exception& e) {
    const auto* status = dynamic_cast<const EStatusError*>(&e);
    answer.Status = status != nullptr ? status->Status() : 500;
    answer.Reason = Format(failure, ARequestInfo.Command, std::string(e.what()));
    return answer;
  } catch (...) {
    answer.Status = 500;
    answer.Reason = Format(failure, ARequestInfo.Command, std::string("unknown error"));
    return answer;
  }
  answer.Text = std::move(response.ContentText);
  return answer;
}

void TEndPointBase::HandleGet(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandlePut(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandlePost(const TEndPointRequest&, TEndPointResponse&) {}
void TEndPointBase::HandleDelete(const TEndPointRequest&, TEndPointResponse&) {}

#include "service/EndPointConnection.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/FileLogger.h"
#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/FreeMemory.h"
#include "service/BodyBudget.h"
#include "service/EndPointBase.h"

namespace endpoint {

namespace {

constexpr const char* kRealm = "Enter User name and Password";
// Every body goes out in ISO-8859-1 and says so.
constexpr const char* kBodyCharset = "; charset=ISO-8859-1";
// A request with a body of this size leaves a heap many times as big behind (the body, its
// text, the parsed values, the copies the writers queue): after it, what was freed goes back
// to the system.
constexpr size_t kTrimAfterBodySize = 1024 * 1024;

// The values of every Transfer-Encoding field of a header, joined as one list.
std::optional<std::string> TransferCodings(const http::request<http::string_body>& AHeader) {
    std::optional<std::string> codings;
    const auto range = AHeader.equal_range(http::field::transfer_encoding);
    for (auto field = range.first; field != range.second; ++field) {
        codings = codings ? *codings + ", " : std::string();
        *codings += View(field->value());
    }
    return codings;
}

}  // namespace

void TConnection::TBudgetHold::Release() { Budget.Give(std::exchange(Bytes, 0)); }

TConnection::TConnection(const TEndPointLimits& ALimits, TBodyBudget& ABodyBudget, const TRequestHandling& AHandling,
                         ssl::context* ATls)
    : FLimits(ALimits),
      FBodyBudget(ABodyBudget),
      FHandling(AHandling),
      FTls(ATls),
      FSocket(FContext),
      FTimer(FContext) {}

void TConnection::Adopt(tcp::socket& APeer) {
    FSocket.assign(APeer.local_endpoint().protocol(), APeer.native_handle());
    APeer.release();
}

void TConnection::Join() {
    if (FThread.joinable()) FThread.join();
}

void TConnection::Launch() {
    FThread = std::thread([this] {
        // An error on a connection ends that connection, never the server; the debug line says
        // why its client saw the connection close.
        try {
            Serve();
        } catch (const std::exception& AError) {
            LogDebug("[EndPoint] Connection ended: %s", AError.what());
        } catch (...) {
            LogDebug("[EndPoint] Connection ended by an error of no known kind");
        }
        beast::error_code ignored;
        FSocket.close(ignored);  // the client learns at once that nothing more comes
        FDone = true;
    });
}

void TConnection::RequestStop() {
    FStopRequested = true;
    asio::post(FContext, [this] {
        if (FAbort) FAbort();
    });
}

std::optional<TConnection::Clock::time_point> TConnection::IdleSince(Clock::time_point ANow) const {
    switch (FPhase.load()) {
        case TPhase::Waiting: return FWaitingSince.load();
        case TPhase::Body:
            if (const auto slowAfter = FSlowAfter.load(); slowAfter <= ANow) return slowAfter;
            return std::nullopt;
        case TPhase::Busy:
        case TPhase::Evicted: break;
    }
    return std::nullopt;
}

bool TConnection::TryEvict(Clock::time_point ANow) {
    TPhase expected = TPhase::Waiting;
    if (!FPhase.compare_exchange_strong(expected, TPhase::Evicted)) {
        if (expected != TPhase::Body || FSlowAfter.load() > ANow) return false;
        if (!FPhase.compare_exchange_strong(expected, TPhase::Evicted)) return false;
    }
    RequestStop();
    return true;
}

// A request head has arrived: the connection is at work, unless the listener has just closed
// it for a newer one.
bool TConnection::StartRequest() {
    TPhase expected = TPhase::Waiting;
    return FPhase.compare_exchange_strong(expected, TPhase::Busy);
}

// Reading a body: at work for the grace time, then for as long as its bytes keep the rate.
void TConnection::StartBody() {
    FSlowAfter = FLimits.MinBodyRate == 0 ? Clock::time_point::max() : Clock::now() + FLimits.BodyRateGrace;
    TPhase expected = TPhase::Busy;
    FPhase.compare_exchange_strong(expected, TPhase::Body);
}

void TConnection::NoteBodyBytes(size_t ABytes) {
    if (ABytes == 0 || FLimits.MinBodyRate == 0) return;
    const auto now = Clock::now();
    const auto paid = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(ABytes) / static_cast<double>(FLimits.MinBodyRate)));
    FSlowAfter = std::min(std::max(FSlowAfter.load(), now) + paid, now + FLimits.BodyRateWindow);
}

// The body is in: at work again, unless the listener has just closed the connection for being
// slow.
bool TConnection::EndBody() {
    TPhase expected = TPhase::Body;
    const bool kept = FPhase.compare_exchange_strong(expected, TPhase::Busy) || expected == TPhase::Busy;
    FSlowAfter = Clock::time_point::max();
    return kept;
}

// Back to waiting after a request; a new connection has waited since its accept already.
void TConnection::StartWaiting() {
    if (FPhase != TPhase::Busy) return;  // only this thread leaves Busy
    FWaitingSince = Clock::now();
    TPhase expected = TPhase::Busy;
    FPhase.compare_exchange_strong(expected, TPhase::Waiting);
}

// Runs one operation to its end; an operation that waits longer than its time-out ends the
// connection. Once the endpoint stops no read starts; a write still hands the kernel what it
// takes at once (Asio writes before it waits), so a short answer, such as that to the request
// that asked for the stop, still goes out, and the rest is abandoned.
template <class Initiate>
beast::error_code TConnection::Run(TOp AOp, Initiate&& AInitiate, size_t* ATransferred) {
    beast::error_code result = asio::error::operation_aborted;
    if (AOp == TOp::Read && FStopRequested) return result;
    if (FContext.stopped()) FContext.restart();
    ExtendDeadline();
    bool done = false;
    AInitiate([&result, &done, ATransferred](beast::error_code ec, auto&&... AMoved) {
        result = ec;
        if constexpr (sizeof...(AMoved) == 1) {
            if (ATransferred) *ATransferred = (static_cast<size_t>(AMoved), ...);
        }
        done = true;
    });
    if (FStopRequested && FAbort) FAbort();
    while (!done && FContext.run_one() > 0) {}
    return result;
}

// Every operation gets the whole idle time-out from its start; until the first request head
// is in, all of them together get no more than the first-head time-out from the accept.
// Setting a timer per operation would cost system calls on every request; the one timer here
// wakes once per time-out instead and finds either an operation overdue or the deadline moved on.
void TConnection::ExtendDeadline() {
    FDeadline = Clock::now() + FLimits.IdleTimeout;
    if (!FFirstHeadRead) FDeadline = std::min(FDeadline, FAcceptedAt + FLimits.FirstHeadTimeout);
    if (FLingerUntil) FDeadline = std::min(FDeadline, *FLingerUntil);
    if (!FTimerArmed) ArmTimer();
}

void TConnection::ArmTimer() {
    FTimerArmed = true;
    FTimer.expires_at(FDeadline);
    FTimer.async_wait([this](beast::error_code ec) {
        FTimerArmed = false;
        if (ec) return;
        if (Clock::now() < FDeadline) {
            ArmTimer();
        } else if (FAbort) {
            FAbort();
        }
    });
}

TConnection::TCancelScope::TCancelScope(TConnection& AConnection, std::function<void()> AAbort)
    : Connection(AConnection) {
    Connection.FAbort = std::move(AAbort);
}

TConnection::TCancelScope::~TCancelScope() {
    Connection.FAbort = nullptr;
    Connection.FTimer.cancel();
}

void TConnection::Serve() {
    beast::error_code ec;
    const auto remote = FSocket.remote_endpoint(ec);
    FRemoteIP = ec ? std::string() : remote.address().to_string();
    // Answers go out in one write each; a 100 Continue should not wait for an acknowledgement.
    FSocket.set_option(tcp::no_delay(true), ec);
    if (FTls) {
        beast::ssl_stream<tcp::socket> tls(std::move(FSocket), *FTls);
        TCancelScope scope(*this, [&tls] {
            beast::error_code ignored;
            beast::get_lowest_layer(tls).close(ignored);
        });
        if (Run(TOp::Read, [&](auto h) { tls.async_handshake(ssl::stream_base::server, std::move(h)); })) return;
        ServeRequests(tls);
    } else {
        TCancelScope scope(*this, [this] {
            beast::error_code ignored;
            FSocket.close(ignored);
        });
        ServeRequests(FSocket);
    }
}

// The loop of a synchronous HTTP server: read a request, answer it, until either side ends.
// What has arrived and is not parsed yet is bounded: a request head has its own limit, but a
// chunk-size line has none of its own.
template <class Stream>
void TConnection::ServeRequests(Stream& AStream) {
    beast::flat_buffer buffer(FLimits.MaxReadBuffer);
    ServeUntilEnd(AStream, buffer);
    if (FLingerAtEnd && !FStopRequested) Linger(AStream);
}

template <class Stream>
void TConnection::ServeUntilEnd(Stream& AStream, beast::flat_buffer& ABuffer) {
    while (!FStopRequested) {
        TIncoming incoming;
        TBudgetHold hold{FBodyBudget};
        switch (ReadRequest(AStream, ABuffer, incoming, hold.Bytes)) {
            case TRead::End: return;
            case TRead::Answered: continue;
            case TRead::Request: break;
        }
        const size_t bodySize = incoming.Request.Body ? incoming.Request.Body->size() : 0;
        TAnswer answer = FHandling.Dispatch(incoming.Request);
        // The body goes, and its room in the budget with it, before the answer is written.
        incoming.Request = TEndPointRequest();
        hold.Release();
        if (bodySize >= kTrimAfterBodySize) plat::ReturnFreedMemory();
        if (!Answer(AStream, answer, incoming.Version, incoming.KeepAlive)) return;
    }
}

// The close after a refusal: the client may still be sending the body nobody reads, and a
// socket closed with bytes unread resets the connection, which can destroy the answer before
// the client has read it. So the sending side ends (the client reads the answer and its end)
// and what still comes is dropped, for a bounded time and amount. The connection has no work
// meanwhile, and gives its place to a new one when needed.
template <class Stream>
void TConnection::Linger(Stream& AStream) {
    auto& socket = beast::get_lowest_layer(AStream);
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return;
    StartWaiting();
    FLingerUntil = Clock::now() + FLimits.LingerTime;
    constexpr size_t kDropSize = 64 * 1024;
    const auto drop = std::make_unique<char[]>(kDropSize);
    uint64_t dropped = 0;
    while (dropped < FLimits.LingerBytes) {
        size_t read = 0;
        if (Run(
                TOp::Read, [&](auto h) { socket.async_read_some(asio::buffer(drop.get(), kDropSize), std::move(h)); },
                &read))
            return;
        dropped += read;
    }
}

// Reads one request: its head, a transfer coding this server reads, credentials that pass,
// then its body within the endpoint's body budget (AHeld: the bytes of it taken).
template <class Stream>
TConnection::TRead TConnection::ReadRequest(Stream& AStream, beast::flat_buffer& ABuffer, TIncoming& AIncoming,
                                            uint64_t& AHeld) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(FLimits.MaxHeaderBytes);
    parser.body_limit(FLimits.MaxBodySize);
    StartWaiting();
    beast::error_code ec =
        Run(TOp::Read, [&](auto h) { http::async_read_header(AStream, ABuffer, parser, std::move(h)); });
    if (!StartRequest()) return TRead::End;
    if (ec) {
        RefuseRequest(AStream, ec, parser.get().version());
        return TRead::End;
    }
    FFirstHeadRead = true;
    auto& header = parser.get();
    AIncoming.Version = header.version();
    AIncoming.KeepAlive = header.keep_alive();

    // Framing that another server on the way could read otherwise ends the connection: a
    // transfer coding in HTTP/1.0, which has none, and an HTTP/1.1 request without exactly
    // one Host.
    if (header.version() < 11 ? header.count(http::field::transfer_encoding) != 0
                              : header.count(http::field::host) != 1) {
        Refuse(AStream, 400, header.version());
        return TRead::End;
    }

    // A body this server would read other than it was sent ends the connection.
    if (const auto codings = TransferCodings(header)) {
        const TTransferCoding coding = CheckTransferCoding(*codings);
        if (coding != TTransferCoding::Accepted) {
            Refuse(AStream, coding == TTransferCoding::Unsupported ? 501 : 400, header.version());
            return TRead::End;
        }
    }
    AIncoming.Request = RequestOf(header);

    // Credentials come from the header alone: a client that fails them gets its 401 before
    // one byte of its body has been read, and the connection closes unless nothing is left.
    if (!FHandling.CredentialsPass(AIncoming.Request)) {
        TAnswer challenge{401, "", ""};
        FLingerAtEnd = !parser.is_done();
        return Answer(AStream, challenge, header.version(), header.keep_alive() && parser.is_done()) ? TRead::Answered
                                                                                                     : TRead::End;
    }

    if (!parser.is_done() && !ReadBody(AStream, ABuffer, parser, AHeld)) return TRead::End;
    if (!parser.get().body().empty()) AIncoming.Request.Body = std::move(parser.get().body());
    return TRead::Request;
}

// Reads the body after a head that announced one, within the endpoint's body budget: a body of
// known length waits a while for room; a chunked one takes room chunk by chunk and is refused
// once a chunk finds none. False when the connection is to end (any answer already sent).
template <class Stream>
bool TConnection::ReadBody(Stream& AStream, beast::flat_buffer& ABuffer,
                           http::request_parser<http::string_body>& AParser, uint64_t& AHeld) {
    auto& header = AParser.get();
    TBodyBudget& budget = FBodyBudget;
    if (const auto length = AParser.content_length()) {
        if (!budget.Take(*length, FLimits.BodyRoomWait, FStopRequested)) {
            if (!FStopRequested) Refuse(AStream, 503, header.version());
            return false;
        }
        AHeld = *length;
    }
    bool outOfRoom = false;
    // The parser keeps a reference to this callback, which outlives the read.
    auto onChunk = [&](std::uint64_t ASize, beast::string_view, beast::error_code& AError) {
        if (budget.TryTake(ASize)) {
            AHeld += ASize;
        } else {
            outOfRoom = true;
            AError = http::error::body_limit;
        }
    };
    AParser.on_chunk_header(onChunk);

    // From here on the body is the client's to send: its clock starts before the go-ahead.
    StartBody();
    if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> proceed{http::status::continue_, header.version()};
        if (Run(TOp::Write, [&](auto h) { http::async_write(AStream, proceed, std::move(h)); })) return false;
    }
    // Read piece by piece, so the listener sees how fast the body comes.
    AParser.eager(true);
    beast::error_code ec;
    while (!ec && !AParser.is_done()) {
        size_t parsed = 0;
        ec = Run(
            TOp::Read, [&](auto h) { http::async_read_some(AStream, ABuffer, AParser, std::move(h)); }, &parsed);
        NoteBodyBytes(parsed);
    }
    if (!EndBody()) return false;  // closed for its slowness
    if (!ec) return true;
    if (outOfRoom)
        Refuse(AStream, 503, header.version());
    else
        RefuseRequest(AStream, ec, header.version());
    return false;
}

TEndPointRequest TConnection::RequestOf(const http::request<http::string_body>& AHeader) const {
    TEndPointRequest request = RequestFor(View(AHeader.method_string()), View(AHeader.target()));
    request.RemoteIP = FRemoteIP;
    if (const auto type = AHeader.find(http::field::content_type); type != AHeader.end())
        request.ContentType = std::string(View(type->value()));
    const auto auth = AHeader.find(http::field::authorization);
    if (auth != AHeader.end()) {
        if (auto credentials = ParseBasicAuth(View(auth->value()))) {
            request.AuthExists = true;
            request.AuthUsername = std::move(credentials->UserName);
            request.AuthPassword = std::move(credentials->Password);
        }
    }
    return request;
}

// A last answer before the connection closes.
template <class Stream>
void TConnection::Refuse(Stream& AStream, unsigned AStatus, unsigned AVersion) {
    TAnswer refusal;
    refusal.Status = AStatus;
    FLingerAtEnd = true;
    Answer(AStream, refusal, AVersion == 10 ? 10 : 11, false);
}

// A request that cannot be served ends its connection: one that broke a limit or the
// protocol gets a last answer first; a client that went away or idled too long gets none.
template <class Stream>
void TConnection::RefuseRequest(Stream& AStream, const beast::error_code& AError, unsigned AVersion) {
    if (AError.category() != http::make_error_code(http::error::bad_target).category()) return;
    if (AError == http::error::end_of_stream || AError == http::error::partial_message) return;
    if (AError == http::error::header_limit)
        Refuse(AStream, 431, AVersion);
    else if (AError == http::error::body_limit)
        Refuse(AStream, 413, AVersion);
    else
        Refuse(AStream, 400, AVersion);
}

// Frames and writes one answer; true when the connection stays open for the next request.
template <class Stream>
bool TConnection::Answer(Stream& AStream, const TAnswer& AAnswer, unsigned AVersion, bool AKeepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(AAnswer.Status), AVersion};
    if (!AAnswer.Reason.empty()) response.reason(ReasonPhrase(AAnswer.Reason, TEndPointLimits::MaxReasonLength));
    if (AAnswer.Status == 401) {
        response.set(http::field::www_authenticate, std::string("Basic realm=\"") + kRealm + "\"");
        response.set(http::field::content_type, "text/html; charset=utf-8");
        response.body() =
            "<html><head><title>401 Unauthorized</title></head>"
            "<body><h1>401 Unauthorized</h1></body></html>";
    } else if (!AAnswer.Text.empty()) {
        response.set(http::field::content_type, AAnswer.MediaType + kBodyCharset);
        response.body() = plat::Utf8ToLatin1(AAnswer.Text);
    }
    // A browser must not take a JSON answer or the plain log, which hold caller text, for a page.
    response.set("X-Content-Type-Options", "nosniff");
    response.content_length(response.body().size());
    response.keep_alive(AKeepAlive);
    if (Run(TOp::Write, [&](auto h) { http::async_write(AStream, response, std::move(h)); })) return false;
    return AKeepAlive && !FStopRequested;
}

}  // namespace endpoint

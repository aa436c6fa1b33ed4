#pragma once
// One client connection of the REST endpoint, served by a thread of its own: the TLS
// handshake when the endpoint speaks HTTPS, then one request after another until the client
// closes, a limit or time-out is reached, the listener needs the place for a newer connection,
// or the endpoint stops.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "service/EndPointAsio.h"
#include "service/EndPointBase.h"
#include "service/EndPointText.h"

class TBodyBudget;

namespace endpoint {

// What a connection asks of the endpoint it serves: whether a request's credentials pass
// (from its head alone), and the answer to a request that has been read.
struct TRequestHandling {
    std::function<bool(const TEndPointRequest&)> CredentialsPass;
    std::function<TAnswer(TEndPointRequest&)> Dispatch;
    // Called by the listener once per interval of the failed-credential log.
    std::function<void()> SweepFailedChecks;
};

class TConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Making the socket's context takes descriptors of its own, so this can fail. The limits,
    // the body budget and the handling are the listener's and outlive the connection. ATls is
    // the listener's context for HTTPS, null for plain HTTP.
    TConnection(const TEndPointLimits& ALimits, TBodyBudget& ABodyBudget, const TRequestHandling& AHandling,
                ssl::context* ATls);
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Takes over a socket accepted on the listener's context. Should it fail, APeer keeps the
    // socket (and closes it).
    void Adopt(tcp::socket& APeer);
    void Launch();
    bool Done() const { return FDone; }
    void Join();

    // Ends the connection at once: whatever it waits for (a handshake, a request, room to write
    // an answer) is cancelled. A handler already running finishes first; what its answer cannot
    // hand the kernel at once is abandoned.
    void RequestStop();

    // A connection without work holds its place for nothing, and is the one to close when a
    // newer connection needs the place: one waiting (in the TLS handshake, for a request head,
    // the first or the next one, or while it drops what a refused client still sends), or one
    // whose body arrives slower than the endpoint's minimum rate. IdleSince tells since when it
    // has been without work (none when it is at work), which orders the candidates, longest
    // first; the values move on while others read them, so read each once. TryEvict closes it
    // unless it has found work since ANow.
    std::optional<Clock::time_point> IdleSince(Clock::time_point ANow) const;
    bool IsEvicted() const { return FPhase == TPhase::Evicted; }
    bool TryEvict(Clock::time_point ANow);

private:
    // Busy: at work on a request; Body: reading its body, which may be slow.
    enum class TPhase { Waiting, Busy, Body, Evicted };
    enum class TOp { Read, Write };

    // ATransferred, when given, receives the bytes the operation moved.
    template <class Initiate>
    beast::error_code Run(TOp AOp, Initiate&& AInitiate, size_t* ATransferred = nullptr);
    void ExtendDeadline();
    void ArmTimer();
    void Serve();
    template <class Stream>
    void ServeRequests(Stream& AStream);
    template <class Stream>
    void ServeUntilEnd(Stream& AStream, beast::flat_buffer& ABuffer);
    template <class Stream>
    void Linger(Stream& AStream);
    void StartBody();
    void NoteBodyBytes(size_t ABytes);
    bool EndBody();

    // A request read, with what its answer needs of the head.
    struct TIncoming {
        TEndPointRequest Request;
        unsigned Version = 11;
        bool KeepAlive = false;
    };
    // What reading a request came to: a request to answer; a request answered already (a 401)
    // on a connection that stays; or the end of the connection (any last answer sent).
    enum class TRead { Request, Answered, End };
    template <class Stream>
    TRead ReadRequest(Stream& AStream, beast::flat_buffer& ABuffer, TIncoming& AIncoming, uint64_t& AHeld);
    // The room a request's body holds in the budget, given back when it goes.
    struct TBudgetHold {
        TBodyBudget& Budget;
        uint64_t Bytes = 0;
        void Release();
        ~TBudgetHold() { Release(); }
    };
    template <class Stream>
    bool ReadBody(Stream& AStream, beast::flat_buffer& ABuffer, http::request_parser<http::string_body>& AParser,
                  uint64_t& AHeld);
    TEndPointRequest RequestOf(const http::request<http::string_body>& AHeader) const;
    template <class Stream>
    void Refuse(Stream& AStream, unsigned AStatus, unsigned AVersion);
    template <class Stream>
    void RefuseRequest(Stream& AStream, const beast::error_code& AError, unsigned AVersion);
    template <class Stream>
    bool Answer(Stream& AStream, const TAnswer& AAnswer, unsigned AVersion, bool AKeepAlive);
    bool StartRequest();
    void StartWaiting();

    // How a stop request or an overdue operation ends the stream, for as long as it exists: by
    // closing its socket, not by cancelling what waits on it, since a composed operation (a
    // write of many pieces) would start its next piece after a cancel and wait again.
    struct TCancelScope {
        TCancelScope(TConnection& AConnection, std::function<void()> AAbort);
        ~TCancelScope();
        TConnection& Connection;
    };

    const TEndPointLimits& FLimits;
    TBodyBudget& FBodyBudget;
    const TRequestHandling& FHandling;
    ssl::context* FTls;
    asio::io_context FContext;
    tcp::socket FSocket;
    std::string FRemoteIP;
    std::thread FThread;
    asio::steady_timer FTimer;
    Clock::time_point FAcceptedAt = Clock::now();
    Clock::time_point FDeadline;
    bool FFirstHeadRead = false;   // touched on the connection's thread only
    bool FTimerArmed = false;      // likewise
    std::function<void()> FAbort;  // likewise
    // Whether the last answer refused a request with bytes of it perhaps unread, so the close
    // lingers. Touched on the connection's thread only.
    bool FLingerAtEnd = false;
    std::optional<Clock::time_point> FLingerUntil;  // likewise
    std::atomic<TPhase> FPhase{TPhase::Waiting};
    std::atomic<Clock::time_point> FWaitingSince{FAcceptedAt};
    // While a body is read: from when on it counts as slow unless more bytes come.
    std::atomic<Clock::time_point> FSlowAfter{Clock::time_point::max()};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FDone{false};
};

}  // namespace endpoint

#pragma once
// The endpoint's listener: an acceptor on its own io_context and thread, and the table of the
// connections it made, each served by a thread of its own.
//
// The table holds at most the endpoint's connection limit. When a new connection finds it
// full, the connection that has been longest without work (in its TLS handshake, waiting for a
// request head, dropping a refused body, or reading a body slower than the minimum rate) is
// closed to make room, so clients that open connections and send nothing, or next to nothing,
// cannot lock an operator out; only when every connection is at work is the new one closed.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "service/BodyBudget.h"
#include "service/EndPointAsio.h"
#include "service/EndPointConnection.h"
#include "service/EndPointLimits.h"

namespace endpoint {

class TListener {
public:
    // Serves within ALimits, handing each request to AHandling. ATls: the context of every
    // connection for HTTPS, null for plain HTTP.
    TListener(const TEndPointLimits& ALimits, TRequestHandling AHandling, std::unique_ptr<ssl::context> ATls);
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    // Binds and listens; throws what fails.
    void Listen(const tcp::endpoint& AEndpoint);
    // Starts the listener thread.
    void Start();
    // Stops accepting and ends every connection at once, then waits for the connection threads
    // (a handler running on one finishes first).
    void Stop();

private:
    // Accepts one connection after another, each onto the listener's context first; Admit then
    // gives it a context and a thread of its own.
    void AcceptNext();
    // Serves an accepted connection, making room for it when the table is full, or closes it:
    // when every connection is at work, or when no thread or context can be made for it (out
    // of descriptors or memory). Either way the listener goes on.
    void Admit(tcp::socket APeer);
    // Closes the connection longest without work; false when all are at work.
    bool EvictLongestWaiting();
    // Finished connections are reaped here, so a long-running server keeps no dead threads.
    void ReapFinished();
    // Tells the failed-credential counts of intervals that have ended, once per interval.
    void ArmSweep();

    const TEndPointLimits FLimits;
    const TRequestHandling FHandling;
    TBodyBudget FBodyBudget;
    std::unique_ptr<ssl::context> FTls;
    asio::io_context FContext;
    tcp::acceptor FAcceptor{FContext};
    asio::steady_timer FRetryTimer{FContext};
    asio::steady_timer FSweepTimer{FContext};
    std::thread FThread;
    // Set when the stop is asked; after it no handler arms a timer or starts an accept.
    std::atomic<bool> FStopping{false};
    std::mutex FMutex;
    std::list<std::shared_ptr<TConnection>> FConnections;  // under FMutex
    // Whether the limit, or a failing accept, has been logged since things were last normal;
    // a client that keeps hitting either would otherwise fill the log. Listener thread only.
    bool FLimitLogged = false;
    bool FAcceptFailureLogged = false;
};

}  // namespace endpoint

#include "service/EndPointListener.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "core/FileLogger.h"
#include "core/Format.h"
#include "service/EndPointBase.h"

namespace endpoint {

TListener::TListener(const TEndPointLimits& ALimits, TRequestHandling AHandling, std::unique_ptr<ssl::context> ATls)
    : FLimits(ALimits),
      FHandling(std::move(AHandling)),
      FBodyBudget(ALimits.MaxBodyBytesAtOnce),
      FTls(std::move(ATls)) {}

void TListener::Listen(const tcp::endpoint& AEndpoint) {
    FAcceptor.open(AEndpoint.protocol());
    FAcceptor.set_option(asio::socket_base::reuse_address(true));
    FAcceptor.bind(AEndpoint);
    FAcceptor.listen(asio::socket_base::max_listen_connections);
}

void TListener::Start() {
    AcceptNext();
    ArmSweep();
    FThread = std::thread([this] { FContext.run(); });
}

void TListener::Stop() {
    // A timer that has expired but whose handler has not run yet is past cancelling: its
    // handler would arm it again and keep the context running for good. So no handler arms
    // anything once the stop is asked, and the context is stopped whatever is still queued.
    FStopping = true;
    asio::post(FContext, [this] {
        beast::error_code ignored;
        FAcceptor.close(ignored);
        FRetryTimer.cancel();
        FSweepTimer.cancel();
        FContext.stop();
    });
    if (FThread.joinable()) FThread.join();
    std::list<std::shared_ptr<TConnection>> connections;
    {
        std::lock_guard lock(FMutex);
        connections.swap(FConnections);
    }
    for (auto& connection : connections) connection->RequestStop();
    FBodyBudget.WakeAll();
    for (auto& connection : connections) connection->Join();
}

void TListener::ArmSweep() {
    FSweepTimer.expires_after(FLimits.SweepInterval);
    FSweepTimer.async_wait([this](beast::error_code ec) {
        if (ec || FStopping) return;
        if (FHandling.SweepFailedChecks) FHandling.SweepFailedChecks();
        ArmSweep();
    });
}

void TListener::AcceptNext() {
    FAcceptor.async_accept([this](beast::error_code ec, tcp::socket APeer) {
        if (ec == asio::error::operation_aborted || FStopping || !FAcceptor.is_open()) return;
        if (ec) {
            // Out of descriptors (EMFILE, ENFILE) or memory, say: wait a moment rather than spin.
            if (!FAcceptFailureLogged) LogError("[EndPoint] Cannot accept connections: %s", ec.message());
            FAcceptFailureLogged = true;
            FRetryTimer.expires_after(std::chrono::milliseconds(50));
            FRetryTimer.async_wait([this](beast::error_code e) {
                if (!e && !FStopping) AcceptNext();
            });
            return;
        }
        FAcceptFailureLogged = false;
        Admit(std::move(APeer));
        AcceptNext();
    });
}

void TListener::ReapFinished() {
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        if ((*it)->Done()) {
            (*it)->Join();
            it = FConnections.erase(it);
        } else {
            ++it;
        }
    }
}

bool TListener::EvictLongestWaiting() {
    // Each connection's thread moves its own times on while this runs, so the order comes from
    // the times as read once here; sorting by times read anew at each comparison is no order at
    // all. A candidate may start on a request meanwhile; then the next one is tried.
    const auto now = TConnection::Clock::now();
    std::vector<std::pair<TConnection::Clock::time_point, TConnection*>> candidates;
    for (const auto& connection : FConnections)
        if (const auto since = connection->IdleSince(now)) candidates.emplace_back(*since, connection.get());
    std::sort(candidates.begin(), candidates.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (const auto& [since, candidate] : candidates)
        if (candidate->TryEvict(now)) return true;
    return false;
}

void TListener::Admit(tcp::socket APeer) {
    beast::error_code ignored;
    const auto remote = APeer.remote_endpoint(ignored);
    const std::string remoteIP = ignored ? std::string() : remote.address().to_string();
    std::lock_guard lock(FMutex);
    ReapFinished();
    const size_t limit = FLimits.MaxConnections;
    // Closed connections still finishing count no more: their place is taken already.
    const auto open = static_cast<size_t>(std::count_if(
        FConnections.begin(), FConnections.end(), [](const auto& AConnection) { return !AConnection->IsEvicted(); }));
    if (open >= limit) {
        const bool madeRoom = EvictLongestWaiting();
        if (!FLimitLogged)
            LogError(madeRoom ? "[EndPoint] %d connections are open; closing the one waiting longest for each new one"
                              : "[EndPoint] %d connections are open and at work; closing new ones until one ends",
                     static_cast<int64_t>(limit));
        FLimitLogged = true;
        if (!madeRoom) return;  // APeer closes
    } else {
        FLimitLogged = false;
    }
    try {
        auto connection = std::make_shared<TConnection>(FLimits, FBodyBudget, FHandling, FTls.get());
        connection->Adopt(APeer);
        FConnections.push_back(connection);
        try {
            connection->Launch();
        } catch (...) {
            FConnections.pop_back();
            throw;
        }
    } catch (const std::exception& e) {
        LogError("[EndPoint] Closed the connection from %s: %s", remoteIP, std::string(e.what()));
    }
}

}  // namespace endpoint

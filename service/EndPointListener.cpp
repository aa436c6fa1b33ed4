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
    asio::post(FContext, [this] {
        beast::error_code ignored;
        FAcceptor.close(ignored);
        FRetryTimer.cancel();
        FSweepTimer.cancel();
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
    FSweepTimer.expires_after(TFailedCredentialLog::Interval);
    FSweepTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        if (FHandling.SweepFailedChecks) FHandling.SweepFailedChecks();
        ArmSweep();
    });
}

void TListener::AcceptNext() {
    FAcceptor.async_accept([this](beast::error_code ec, tcp::socket APeer) {
        if (ec == asio::error::operation_aborted || !FAcceptor.is_open()) return;
        if (ec) {
            // Out of descriptors (EMFILE, ENFILE) or memory, say: wait a moment rather than spin.
            if (!FAcceptFailureLogged) LogError(Format("[EndPoint] Cannot accept connections: %s", ec.message()));
            FAcceptFailureLogged = true;
            FRetryTimer.expires_after(std::chrono::milliseconds(50));
            FRetryTimer.async_wait([this](beast::error_code e) {
                if (!e) AcceptNext();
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
    // A candidate may start on a request meanwhile; then the next one is tried.
    std::vector<TConnection*> waiting;
    for (const auto& connection : FConnections)
        if (connection->IsWaiting()) waiting.push_back(connection.get());
    std::sort(waiting.begin(), waiting.end(),
              [](const TConnection* A, const TConnection* B) { return A->WaitingSince() < B->WaitingSince(); });
    for (TConnection* candidate : waiting)
        if (candidate->TryEvict()) return true;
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
            LogError(Format(madeRoom
                                ? "[EndPoint] %d connections are open; closing the one waiting longest for each new one"
                                : "[EndPoint] %d connections are open and at work; closing new ones until one ends",
                            static_cast<int64_t>(limit)));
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
        LogError(Format("[EndPoint] Closed the connection from %s: %s", remoteIP, std::string(e.what())));
    }
}

}  // namespace endpoint

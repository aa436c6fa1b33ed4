#pragma once
// The console's main thread does not serve its windows while it waits for the service. When
// the wait ends, the window-system events that came meanwhile are delivered at once, before the
// command goes on and perhaps opens a modal dialog: under one, Qt drops a close of the window
// below, so a close asked for while the window was frozen would be lost. Input that came
// meanwhile (clicks, keys) is discarded: what was clicked on a window that did not respond is
// not carried out afterwards, in the middle of the command or after it.

#include <type_traits>

// Call on the thread of the application object once a wait has ended; elsewhere it does nothing.
void DeliverWindowEventsThatWaited();

// Runs ARequest, a request to the service that the calling window waits for, then delivers
// what came meanwhile; the request's result is handed back:
//   const std::string body = WaitForService([&] { return client->Get(); });
// The client knows nothing of windows: the command that waits says so here.
template <class TRequest>
auto WaitForService(TRequest&& ARequest) -> decltype(ARequest()) {
    if constexpr (std::is_void_v<decltype(ARequest())>) {
        ARequest();
        DeliverWindowEventsThatWaited();
    } else {
        auto result = ARequest();
        DeliverWindowEventsThatWaited();
        return result;
    }
}

#pragma once
// Hidden control windows: a posted-message queue owned by one thread.
//
// Any thread may post to a window by its handle; posting never blocks and never
// waits for the message to be handled. The owner thread takes the messages in the
// order they were posted and hands each one to the window procedure:
//
//   plat::ControlWindow window([](const plat::MSG& m) { ... });   // owner thread
//   plat::PostMessage(window.Handle(), WM_USER + 2, tag, 0);       // any thread
//   plat::MSG m; while (window.GetMessage(m, INFINITE)) window.DispatchMessage(m);
//
// A handle outlives its window safely: once the window is gone, posting to the
// handle fails (returns false) instead of touching freed memory.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/Events.h"  // INFINITE

namespace plat {

using HWND = std::uintptr_t;  // 0 is never a window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_USER = 0x0400;

struct MSG {
    HWND hwnd = 0;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using WindowProcedure = std::function<void(const MSG&)>;

class ControlWindow {
public:
    // Registers the window for the calling thread, its owner.
    explicit ControlWindow(WindowProcedure procedure);
    ~ControlWindow();  // unregisters the handle; later posts to it fail
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    HWND Handle() const { return FHandle; }

    // Takes the oldest posted message, waiting up to ms milliseconds (INFINITE
    // waits without limit). False on time-out. Meant for the owner thread.
    bool GetMessage(MSG& AMsg, uint32_t ms);
    // Takes the oldest message without waiting; false when none is queued.
    bool PeekMessage(MSG& AMsg);
    // Hands one message to the window procedure; exceptions from it pass through.
    void DispatchMessage(const MSG& AMsg) const;
    // Takes and dispatches every message queued right now; returns their number.
    size_t ProcessMessages();
    // Number of messages waiting.
    size_t QueuedCount() const;

private:
    friend bool PostMessage(HWND, uint32_t, WPARAM, LPARAM);
    void Enqueue(const MSG& AMsg);

    HWND FHandle;
    WindowProcedure FProcedure;
    mutable std::mutex FQueueLock;
    std::condition_variable FQueueChanged;
    std::deque<MSG> FQueue;
};

// Queues a message for the window's owner; never blocks. False (with errno
// EBADF) when no window has that handle.
bool PostMessage(HWND AWindow, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam);

// Posting to a thread id is accepted and ignored: the system's worker threads
// have no message loop, and a stop request reaches them through their events.
bool PostThreadMessage(uint32_t AThreadId, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam);

}  // namespace plat

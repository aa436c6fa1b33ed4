/*
 * Gives threads window-like message queues. Each ControlWindow takes a fresh handle in one
 * process-wide table. PostMessage looks the handle up under the table lock and appends to that
 * window's queue. The owner takes messages with GetMessage, which waits, or PeekMessage, which
 * does not, and hands them to its procedure through DispatchMessage or drains them all with
 * ProcessMessages.
 */
#include "platform/ControlWindow.h"

#include <cerrno>
#include <chrono>
#include <unordered_map>

namespace plat {
namespace {

// Live windows by handle. Posting holds this lock while it queues, so a window
// cannot be destroyed between the lookup and the queueing.
struct WindowTable {
    std::mutex Lock;
    std::unordered_map<HWND, ControlWindow*> Windows;
    HWND LastHandle = 0;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}

}  // namespace

ControlWindow::ControlWindow(WindowProcedure procedure) : FProcedure(std::move(procedure)) {
    WindowTable& table = Table();
    std::lock_guard guard(table.Lock);
    // Pre-incrementing from 0 makes the first handle 1, and each later one is one higher.
    FHandle = ++table.LastHandle;  // handles are never reused
    table.Windows.emplace(FHandle, this);
}

// Because the entry is erased under the table lock, a post either finishes queueing before
// destruction or finds no window and fails with EBADF.
ControlWindow::~ControlWindow() {
    WindowTable& table = Table();
    std::lock_guard guard(table.Lock);
    table.Windows.erase(FHandle);
}

void ControlWindow::Enqueue(const MSG& AMsg) {
    {
        std::lock_guard guard(FQueueLock);
        FQueue.push_back(AMsg);
    }
    // The reader is notified after the queue lock is released, so it does not block on that lock
    // as soon as it wakes.
    FQueueChanged.notify_one();
}

// The predicate sends spurious wakeups back to waiting; on a timeout the method returns false and
// leaves AMsg as it was.
bool ControlWindow::GetMessage(MSG& AMsg, uint32_t ms) {
    std::unique_lock guard(FQueueLock);
    auto hasMessage = [this] { return !FQueue.empty(); };
    if (ms == INFINITE) {
        FQueueChanged.wait(guard, hasMessage);
    } else if (!FQueueChanged.wait_for(guard, std::chrono::milliseconds(ms), hasMessage)) {
        return false;
    }
    AMsg = FQueue.front();
    FQueue.pop_front();
    return true;
}

bool ControlWindow::PeekMessage(MSG& AMsg) {
    std::lock_guard guard(FQueueLock);
    if (FQueue.empty()) return false;
    AMsg = FQueue.front();
    FQueue.pop_front();
    return true;
}

void ControlWindow::DispatchMessage(const MSG& AMsg) const {
    if (FProcedure) FProcedure(AMsg);
}

// Keeps taking messages until the queue is empty, so anything the procedure posts during dispatch
// is handled in the same call.
size_t ControlWindow::ProcessMessages() {
    size_t count = 0;
    MSG msg;
    while (PeekMessage(msg)) {
        DispatchMessage(msg);
        ++count;
    }
    return count;
}

size_t ControlWindow::QueuedCount() const {
    std::lock_guard guard(FQueueLock);
    return FQueue.size();
}

bool PostMessage(HWND AWindow, uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
    WindowTable& table = Table();
    std::lock_guard guard(table.Lock);
    auto found = table.Windows.find(AWindow);
    if (found == table.Windows.end()) {
        errno = EBADF;
        return false;
    }
    found->second->Enqueue(MSG{AWindow, AMsg, AWParam, ALParam});
    return true;
}

bool PostThreadMessage(uint32_t, uint32_t, WPARAM, LPARAM) { return true; }

}  // namespace plat

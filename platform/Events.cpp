#include "platform/Events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

#include "platform/ThreadInfo.h"

namespace plat {

namespace {

// Polls until an fd is readable, the time is up or poll fails. EINTR restarts the
// wait with what is left of the time, so a signal never ends a wait early.
// Returns poll's count (0: time-out, -1: failure with errno).
int PollFor(std::span<pollfd> fds, uint32_t ms) {
    const bool infinite = ms == INFINITE;
    const int64_t deadline = infinite ? 0 : QueryPerformanceCounter() + static_cast<int64_t>(ms) * 1'000'000;
    for (;;) {
        int timeout = -1;
        if (!infinite) {
            int64_t left = deadline - QueryPerformanceCounter();
            if (left < 0) left = 0;
            // Round up so that we never wake a fraction of a millisecond early.
            int64_t leftMs = (left + 999'999) / 1'000'000;
            timeout = leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs);
        }
        int n = poll(fds.data(), fds.size(), timeout);
        if (n > 0) return n;
        if (n < 0 && errno != EINTR) return -1;
        if (n == 0 && !infinite && QueryPerformanceCounter() >= deadline) return 0;
    }
}

}  // namespace

ManualResetEvent::ManualResetEvent(bool initiallySet) {
    mFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without an fd the event cannot work at all (this happens when fds run out).
    if (mFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (initiallySet) Set();
}

ManualResetEvent::~ManualResetEvent() {
    if (mFd >= 0) close(mFd);
}

void ManualResetEvent::Set() {
    std::lock_guard guard(mLock);
    if (mSet) return;
    uint64_t one = 1;
    // Cannot fail: the counter only ever holds 0 or 1.
    [[maybe_unused]] ssize_t n = write(mFd, &one, sizeof one);
    mSet = true;
}

void ManualResetEvent::Reset() {
    std::lock_guard guard(mLock);
    if (!mSet) return;
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(mFd, &count, sizeof count);
    mSet = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard guard(mLock);
    return mSet;
}

// poll tells us the event was set, but it is no synchronisation the memory model (or
// ThreadSanitizer) knows about. Taking the lock that Set() held orders whatever the
// setter wrote before Set() before what the waiter reads after its wait.
void ManualResetEvent::Acquire() const { std::lock_guard guard(mLock); }

WaitResult ManualResetEvent::Wait(uint32_t ms) const {
    ManualResetEvent* self = const_cast<ManualResetEvent*>(this);
    return WaitForAny(std::span<ManualResetEvent* const>(&self, 1), ms);
}

WaitResult WaitForAny(std::span<ManualResetEvent* const> events, uint32_t ms) {
    WaitResult result;
    if (events.empty()) {
        result.Kind = WaitResult::Failed;
        result.Error = EINVAL;
        return result;
    }
    // Waits are on the hot path of every worker and nearly always over one or two events.
    pollfd inPlace[4];
    std::vector<pollfd> onHeap;
    std::span<pollfd> fds(inPlace, events.size() <= 4 ? events.size() : 0);
    if (events.size() > 4) {
        onHeap.resize(events.size());
        fds = onHeap;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        if (!events[i]) {
            result.Kind = WaitResult::Failed;
            result.Error = EINVAL;
            return result;
        }
        fds[i] = pollfd{events[i]->mFd, POLLIN, 0};
    }
    int n = PollFor(fds, ms);
    if (n < 0) {
        result.Kind = WaitResult::Failed;
        result.Error = errno;
        return result;
    }
    if (n == 0) {
        result.Kind = WaitResult::Timeout;
        return result;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & (POLLERR | POLLNVAL)) {
            result.Kind = WaitResult::Failed;
            result.Error = EBADF;
            return result;
        }
        if (fds[i].revents & POLLIN) {
            events[i]->Acquire();
            result.Kind = WaitResult::Signalled;
            result.Index = i;
            return result;
        }
    }
    // poll counted something without POLLIN (cannot happen for an eventfd).
    result.Kind = WaitResult::Failed;
    result.Error = EIO;
    return result;
}

}  // namespace plat

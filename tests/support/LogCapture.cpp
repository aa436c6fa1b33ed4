/*
 * Routes the shared logger, at LOG_DEBUG, into an in-memory sink that appends each line under a
 * lock and wakes waiters. Every reader flushes the logger first and then reads under that lock.
 * The waits loop flush, check, sleep until their deadline.
 */
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/FileLogger.h"

namespace testsupport {

namespace {

// The size check keeps the offset from underflowing when ATail is longer than ALine.
bool EndsWith(const std::string& ALine, const std::string& ATail) {
    return ALine.size() >= ATail.size() && ALine.compare(ALine.size() - ATail.size(), ATail.size(), ATail) == 0;
}

}  // namespace

// Shared with the logger's sink, which may still hand over a line after the capture is gone.
struct TLogCapture::TSink {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Lines;  // under Lock

    // Hands over what the logger still queues, then waits (up to ATimeout) until AFound holds
    // for the lines; the logger's own pass also wakes the wait.
    bool WaitUntil(std::chrono::milliseconds ATimeout,
                   const std::function<bool(const std::vector<std::string>&)>& AFound) {
        const auto deadline = std::chrono::steady_clock::now() + ATimeout;
        for (;;) {
            // Flush runs before Lock is taken, because the sink callback takes Lock to append.
            TFileLogger::Shared().Flush();
            std::unique_lock guard(Lock);
            if (AFound(Lines)) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            // Waking at least every 10 ms re-flushes lines the logger queued without notifying; a
            // 25 ms timeout looks at about 0, 10, 20 and 25 ms.
            Changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(10)));
        }
    }
};

TLogCapture::TLogCapture() : FSink(std::make_shared<TSink>()) {
    TFileLogger::CloseLog();
    // The callback holds its own copy of FSink, so a late line still finds the sink after this
    // object is gone.
    TFileLogger::SetFileLogLevel(LOG_DEBUG, [sink = FSink](const std::string& ALine) {
        {
            std::lock_guard guard(sink->Lock);
            sink->Lines.push_back(ALine);
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        sink->Changed.notify_all();
    });
}

TLogCapture::~TLogCapture() { TFileLogger::CloseLog(); }

std::vector<std::string> TLogCapture::Lines() const {
    TFileLogger::Shared().Flush();
    std::lock_guard guard(FSink->Lock);
    return FSink->Lines;
}

void TLogCapture::Clear() {
    TFileLogger::Shared().Flush();
    std::lock_guard guard(FSink->Lock);
    FSink->Lines.clear();
}

// A zero timeout means one flush and one look, with no waiting.
bool TLogCapture::Contains(const std::string& APart) const { return WaitFor(APart, std::chrono::milliseconds(0)); }

bool TLogCapture::WaitFor(const std::string& APart, std::chrono::milliseconds ATimeout) const {
    return FSink->WaitUntil(ATimeout, [&](const std::vector<std::string>& ALines) {
        return std::any_of(ALines.begin(), ALines.end(),
                           [&](const std::string& ALine) { return ALine.find(APart) != std::string::npos; });
    });
}

int TLogCapture::Count(const std::string& ALevelTag, const std::string& AText) const {
    // A line counts only when it ends exactly with tag plus text, e.g. "INFO  - Batch B sent.".
    const std::string tail = ALevelTag + AText;
    int count = 0;
    for (const std::string& line : Lines()) count += EndsWith(line, tail);
    return count;
}

bool TLogCapture::WaitFor(const std::string& ALevelTag, const std::string& AText, int ATimes, int ASeconds) const {
    const std::string tail = ALevelTag + AText;
    return FSink->WaitUntil(std::chrono::seconds(ASeconds), [&](const std::vector<std::string>& ALines) {
        return std::count_if(ALines.begin(), ALines.end(),
                             [&](const std::string& ALine) { return EndsWith(ALine, tail); }) >= ATimes;
    });
}

}  // namespace testsupport

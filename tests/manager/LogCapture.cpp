/*
 * Points the shared logger at a callback that appends each line to a sink guarded by a mutex; the
 * callback owns a share of that sink through shared_ptr. Lines flushes the logger before copying
 * the sink, and Contains searches that copy for a substring.
 */
#include "LogCapture.h"

#include <mutex>

#include "core/FileLogger.h"

namespace manager_test {

struct TLogCapture::TSink {
    mutable std::mutex Lock;
    std::vector<std::string> Lines;
};

TLogCapture::TLogCapture() : FSink(std::make_shared<TSink>()) {
    // The log is closed first, so the logger is made afresh with the capturing callback.
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_DEBUG, [sink = FSink](const std::string& ALine) {
        // The lock keeps appends from the logger's side apart from the copy the test takes in
        // Lines.
        std::lock_guard guard(sink->Lock);
        sink->Lines.push_back(ALine);
    });
}

TLogCapture::~TLogCapture() { TFileLogger::CloseLog(); }

std::vector<std::string> TLogCapture::Lines() const {
    // Hands over what is still queued, so a line logged just before is there.
    TFileLogger::Shared().Flush();
    std::lock_guard guard(FSink->Lock);
    return FSink->Lines;
}

bool TLogCapture::Contains(const std::string& AText) const {
    for (const std::string& line : Lines())
        if (line.find(AText) != std::string::npos) return true;
    return false;
}

}  // namespace manager_test

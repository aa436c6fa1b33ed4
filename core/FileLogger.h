#pragma once
// The one shared logger of a program. Any thread logs through the class-level
// operations (or the Log* shortcuts): the calling thread tests the level,
// builds the whole line and appends it to the queue under a short lock; the
// logger thread takes the whole queue at once and appends it to the log file
// ("Log/<program>.log" beside the program, UTF-16LE with FF FE, CR LF after
// each line), or hands each line to a message procedure instead. A pass that
// fails, or a wait of the thread that fails, is followed by a pause of 100 ms
// before the next pass. A line:
//
//   2024-Mar-05 14:07:09.750 [0x000004D2] INFO  - Engine started
//
// (month as the locale abbreviates it, the locale's time separator, the
// calling thread's kernel id in upper-case hex). Control characters in the
// text become blanks, so an entry is always one line:
//   Info("a\r\nb")  =>  "... INFO  - a  b"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CustomThread.h"
#include "core/DateTime.h"
#include "core/Format.h"

// Log levels: a line of level N is queued when the current level is N or more
// (signed comparison: a negative level queues nothing, one above 5 everything).
constexpr int LOG_NONE = 0;
constexpr int LOG_FATAL = 1;
constexpr int LOG_ERROR = 2;
constexpr int LOG_WARN = 3;
constexpr int LOG_INFO = 4;
constexpr int LOG_DEBUG = 5;

// Receives each finished line on the logger thread instead of the file.
using TMessageProc = std::function<void(const std::string& AValue)>;

class TFileLogger : public TCustomThread {
public:
    // Without a message procedure the logger writes the file beside the
    // program, creating its "Log" folder. The thread is not started here.
    explicit TFileLogger(TMessageProc AMessageProc = {});
    // Stops the thread with a wait when its owner has not; lines queued after
    // the last pass are dropped.
    ~TFileLogger() override;

    // ---- The shared logger

    // Creates the shared logger with AMessageProc and level AValue and starts
    // it; when it exists, only sets its level (AMessageProc is ignored).
    static void SetFileLogLevel(int AValue, TMessageProc AMessageProc = {});
    // The current level's name; "UNKNOWN" outside 0..5. Ensures the logger.
    static std::string LogLevelString();
    // The shared logger's level, file and file contents; these create no
    // logger (0, "" and EFileStreamError when there is none).
    static int CurrentLogLevel();
    static std::string CurrentLogFile();
    static std::vector<std::string> CurrentLogFileContents();
    // "LOG_NONE" .. "LOG_DEBUG"; "INVALID" outside 0..5.
    static std::string LogLevelToString(int ALogLevel);
    // Stops the shared logger with a wait (its last pass writes what is
    // queued) and frees it; the next logging call creates a new file logger
    // at level 0. Call it when no other thread is logging.
    static void CloseLog();

    // One line of that level with AValue as text. Each ensures the logger:
    // the first call of a process creates a file logger at level 0, which
    // admits nothing until a level is set.
    static void Fatal(const std::string& AValue);
    static void Error(const std::string& AValue);
    static void Warn(const std::string& AValue);
    static void Info(const std::string& AValue);
    static void Debug(const std::string& AValue);

    // All five list forms do the same: one DEBUG line per item, at level 5 or more.
    static void Fatal(const std::vector<std::string>& AValue);
    static void Error(const std::vector<std::string>& AValue);
    static void Warn(const std::vector<std::string>& AValue);
    static void Info(const std::vector<std::string>& AValue);
    static void Debug(const std::vector<std::string>& AValue);

    // Format forms: when the level admits the line, its text is
    // Format(AValue, AArgs...). They never throw for the format: one that does
    // not match its arguments writes the format and the arguments as they are,
    //   Error("count %d", "three")  => "count %d [three]"
    template <class A1, class... A>
    static void Fatal(std::string_view AValue, const A1& AArg, const A&... AArgs) {
        Shared().QueueFmt(LOG_FATAL, AValue, AArg, AArgs...);
    }
    template <class A1, class... A>
    static void Error(std::string_view AValue, const A1& AArg, const A&... AArgs) {
        Shared().QueueFmt(LOG_ERROR, AValue, AArg, AArgs...);
    }
    template <class A1, class... A>
    static void Warn(std::string_view AValue, const A1& AArg, const A&... AArgs) {
        Shared().QueueFmt(LOG_WARN, AValue, AArg, AArgs...);
    }
    template <class A1, class... A>
    static void Info(std::string_view AValue, const A1& AArg, const A&... AArgs) {
        Shared().QueueFmt(LOG_INFO, AValue, AArg, AArgs...);
    }
    template <class A1, class... A>
    static void Debug(std::string_view AValue, const A1& AArg, const A&... AArgs) {
        Shared().QueueFmt(LOG_DEBUG, AValue, AArg, AArgs...);
    }

    // ---- One logger

    // The log file read back under the file lock, one string (UTF-8) per line.
    // EFileStreamError when it cannot be read (not yet created, or no file).
    std::vector<std::string> GetCurrentLogContents();
    // One pass: takes the whole queue and writes it (file or message
    // procedure); when it returns, every line queued before the call is out.
    // Throws what the pass fails with; that pass's lines are dropped.
    void Flush();

    int Loglevel() const { return FLogLevel.load(std::memory_order_relaxed); }
    void SetLoglevel(int AValue) { FLogLevel.store(AValue, std::memory_order_relaxed); }
    std::string LogFile();
    void SetLogFile(const std::string& AValue);

    // The instance forms of the class-level operations, for a logger of one's own.
    void QueueLine(int ALevel, std::string_view AText);
    void QueueLines(const std::vector<std::string>& AValue);
    template <class... A>
    void QueueFmt(int ALevel, std::string_view AValue, const A&... AArgs) {
        if (!Admits(ALevel)) return;
        const std::array<detail::FormatArg, sizeof...(A)> args{detail::MakeFormatArg(AArgs)...};
        AppendLine(BuildLine(ALevel, FormatForLog(AValue, args)));
    }
    bool Admits(int ALevel) const { return Loglevel() >= ALevel && ALevel > LOG_NONE; }

    // The local clock rotation uses for "today" and the rotated file's name;
    // tests move it by days instead of waiting.
    void SetClock(std::function<TDateTime()> ANow);

    // The shared logger, created at level 0 on first use (exactly once, also
    // when many threads get here at the same moment).
    static TFileLogger& Shared();

protected:
    bool ThreadExecute() override;
    bool BeforeThreadStart(bool AWaitTillStarted) override;
    bool AfterThreadStop() override;

private:
    static std::string BuildLine(int ALevel, std::string_view AText);
    // FormatArgs, or on a mismatch the format followed by " [<the arguments>]".
    static std::string FormatForLog(std::string_view AFormat, std::span<const detail::FormatArg> AArgs);
    void AppendLine(std::string ALine);
    void WriteToFile(const std::string& ALogFile, const std::vector<std::string>& ALines);
    void RotateLogFile(const std::string& ALogFile);
    TDateTime ClockNow();

    std::vector<std::string> FLogMessageQueue;  // guarded by the thread object's lock
    std::vector<std::string> FSpareQueue;       // empty, kept for its capacity; under the lock
    std::atomic<int> FLogLevel{0};
    std::string FLogFile;  // guarded by the thread object's lock
    std::unique_ptr<plat::ManualResetEvent> FLogEvent;
    bool FLogEventSet = false;  // FLogEvent is set and not yet taken; under the lock
    TMessageProc FMessageProc;
    // Held for a whole pass, from taking the queue until its lines are out, so that a Flush
    // returns only once every line queued before it is delivered (also one the logger
    // thread's own pass had taken) and passes deliver in the order they took their lines.
    // Taken before FFileLock and before the thread object's lock.
    std::mutex FPassLock;
    std::mutex FFileLock;               // rotation, writing and reading back the file
    std::function<TDateTime()> FClock;  // guarded by FFileLock
};

// The shortcuts the system's own code logs through, as TFileLogger's forms: the text as it
// stands, or a format and its arguments, formatted only when the level admits the line (so a
// debug line costs a level test while the level is lower). There is none for Warn.
//   LogDebug("Got Message Set of %d messages", count)
void LogFatal(const std::string& AValue);
void LogError(const std::string& AValue);
void LogInfo(const std::string& AValue);
void LogDebug(const std::string& AValue);
template <class A1, class... A>
void LogFatal(std::string_view AFormat, const A1& AArg, const A&... AArgs) {
    TFileLogger::Fatal(AFormat, AArg, AArgs...);
}
template <class A1, class... A>
void LogError(std::string_view AFormat, const A1& AArg, const A&... AArgs) {
    TFileLogger::Error(AFormat, AArg, AArgs...);
}
template <class A1, class... A>
void LogInfo(std::string_view AFormat, const A1& AArg, const A&... AArgs) {
    TFileLogger::Info(AFormat, AArg, AArgs...);
}
template <class A1, class... A>
void LogDebug(std::string_view AFormat, const A1& AArg, const A&... AArgs) {
    TFileLogger::Debug(AFormat, AArg, AArgs...);
}

namespace detail {
// The parts of a log line, exposed for tests:
//   LogThreadPart(255)        => "[0x000000FF]"
//   LogLevelTag(LOG_WARN)     => " WARN  - "
std::string LogThreadPart(uint32_t AThreadId);
std::string_view LogLevelTag(int ALevel);
// Whole days between a file's creation and the start of today, rounded down.
int64_t WholeDaysBetween(TDateTime ACreated, TDateTime ATodayStart);
}  // namespace detail

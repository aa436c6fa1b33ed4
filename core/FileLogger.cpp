#include "core/FileLogger.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/Utilities.h"
#include "platform/CodePage.h"
#include "platform/Events.h"
#include "platform/ExclusiveFile.h"
#include "platform/FileFacts.h"
#include "platform/FileMove.h"
#include "platform/LocalTime.h"
#include "platform/MachineRoot.h"
#include "platform/SysError.h"
#include "platform/TextBytes.h"
#include "platform/ThreadInfo.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t RotationThreshold = 2'097'152;
// Rotated names one second can take ("...120000.log", then "-1" to "-999"): 2 GB of lines in
// a second, which no disk writes.
constexpr int MaxRotationsPerSecond = 999;
// A pass collects its lines into chunks of about this size; each line lands
// in one write, never split across two.
constexpr size_t WriteChunk = 64 * 1024;
// After a failed pass the thread waits this long (or until it is told to
// finish) before the next: the FATAL line it queued would otherwise wake it at
// once, and while the file stays held every pass fails, spinning a core. A
// wait of the thread that fails is followed by the same pause.
constexpr uint32_t FailedPassPauseMs = 100;

// The shared logger. Created once under GSharedLoggerLock, read lock-free by
// every producer afterwards.
std::atomic<TFileLogger*> GSharedLogger{nullptr};
std::mutex GSharedLoggerLock;

// "YYYY-Mon-DD hh:nn:ss." for the current second of this thread's last line;
// only the milliseconds change within a second.
struct TimestampCache {
    int64_t UnixSecond = INT64_MIN;
    std::string Prefix;
};

const std::string& TimestampPrefix(int64_t AUnixMilliseconds) {
    thread_local TimestampCache cache;
    const int64_t second = AUnixMilliseconds >= 0 ? AUnixMilliseconds / 1000 : (AUnixMilliseconds - 999) / 1000;
    if (cache.UnixSecond != second) {
        const plat::LocalDateTime local = plat::ToLocal(second * 1000);
        const std::string separator = plat::LocaleTimeSeparator();
        cache.Prefix = Format("%.4d-%s-%.2d %.2d%s%.2d%s%.2d.", local.Year, plat::LocaleShortMonthName(local.Month),
                              local.Day, local.Hour, separator, local.Minute, separator, local.Second);
        cache.UnixSecond = second;
    }
    return cache.Prefix;
}

const std::string& ThreadPartOfCaller() {
    thread_local const std::string part = detail::LogThreadPart(plat::CurrentThreadId());
    return part;
}

// Appends the UTF-16LE code units of a UTF-8 line and CR LF.
void AppendUtf16Line(std::string& ABuffer, std::string_view ALine) {
    if (plat::AsciiRunLength(ALine) == ALine.size()) {
        const size_t start = ABuffer.size();
        ABuffer.resize(start + 2 * ALine.size());
        for (size_t i = 0; i < ALine.size(); ++i) {
            ABuffer[start + 2 * i] = ALine[i];
            ABuffer[start + 2 * i + 1] = '\0';
        }
    } else {
        for (const char16_t unit : plat::Utf8ToUtf16(ALine)) {
            ABuffer += static_cast<char>(unit & 0xFF);
            ABuffer += static_cast<char>(unit >> 8);
        }
    }
    ABuffer.append("\r\0\n\0", 4);
}

// The text of a file as a string list loads it: the byte-order mark picks the
// encoding (UTF-16LE, UTF-16BE, UTF-8, else the ANSI code page), and lines
// end at CR LF, LF or CR.
std::vector<std::string> DecodeLines(const std::string& ABytes) {
    return plat::SplitLines(plat::TextByByteOrderMark(ABytes));
}

std::string LogFileBesideProgram() {
    const fs::path folder = fs::path(plat::ProgramFolder()) / "Log";
    std::error_code ignored;  // a folder that cannot be made shows up as failing passes
    fs::create_directories(folder, ignored);
    return (folder / fs::path(plat::ProgramPath()).filename().replace_extension(".log")).string();
}

bool IsLogFileName(const fs::path& APath) { return plat::EqualsNoCase(APath.extension().string(), ".log"); }

}  // namespace

namespace detail {

std::string LogThreadPart(uint32_t AThreadId) { return Format("[0x%.8x]", AThreadId); }

std::string_view LogLevelTag(int ALevel) {
    switch (ALevel) {
        case LOG_FATAL: return " FATAL - ";
        case LOG_ERROR: return " ERROR - ";
        case LOG_WARN: return " WARN  - ";
        case LOG_INFO: return " INFO  - ";
        case LOG_DEBUG: return " DEBUG - ";
        default: return {};
    }
}

int64_t WholeDaysBetween(TDateTime ACreated, TDateTime ATodayStart) {
    return std::llabs(DateTimeToMilliseconds(ATodayStart) - DateTimeToMilliseconds(ACreated)) / MSecsPerDay;
}

}  // namespace detail

// ---- One logger

TFileLogger::TFileLogger(TMessageProc AMessageProc) : FMessageProc(std::move(AMessageProc)) {
    if (!FMessageProc) FLogFile = LogFileBesideProgram();
}

TFileLogger::~TFileLogger() {
    if (FinishedEvent()) ThreadStop(true, plat::INFINITE);
}

std::string TFileLogger::LogFile() {
    std::lock_guard guard(*this);
    return FLogFile;
}

void TFileLogger::SetLogFile(const std::string& AValue) {
    std::lock_guard guard(*this);
    FLogFile = AValue;
}

void TFileLogger::SetClock(std::function<TDateTime()> ANow) {
    std::lock_guard guard(FFileLock);
    FClock = std::move(ANow);
}

TDateTime TFileLogger::ClockNow() { return FClock ? FClock() : Now(); }

bool TFileLogger::BeforeThreadStart(bool /*AWaitTillStarted*/) {
    if (TCustomThread::BeforeThreadStart(false)) {
        std::lock_guard guard(*this);
        FLogEvent = std::make_unique<plat::ManualResetEvent>();
    }
    return true;
}

bool TFileLogger::AfterThreadStop() {
    {
        std::lock_guard guard(*this);
        FLogEvent.reset();
        FLogEventSet = false;
    }
    return TCustomThread::AfterThreadStop();
}

std::string TFileLogger::FormatForLog(std::string_view AFormat, std::span<const detail::FormatArg> AArgs) {
    try {
        return FormatArgs(AFormat, AArgs);
    } catch (const EConvertError&) {
        std::string text(AFormat);
        if (!AArgs.empty()) text += " [" + FormatArgsAsText(AArgs) + "]";
        return text;
    }
}

std::string TFileLogger::BuildLine(int ALevel, std::string_view AText) {
    const int64_t now = plat::NowUnixMilliseconds();
    const std::string& prefix = TimestampPrefix(now);
    const std::string& thread = ThreadPartOfCaller();
    const std::string_view tag = detail::LogLevelTag(ALevel);
    const int ms = static_cast<int>(((now % 1000) + 1000) % 1000);

    std::string line;
    line.reserve(prefix.size() + 4 + thread.size() + tag.size() + AText.size());
    line += prefix;
    line += static_cast<char>('0' + ms / 100);
    line += static_cast<char>('0' + ms / 10 % 10);
    line += static_cast<char>('0' + ms % 10);
    line += ' ';
    line += thread;
    line += tag;
    // One entry is one line of the file: texts quote what clients sent (batch and source
    // names, error messages), and a line break there would let them write lines of their own.
    AppendBlankingControls(line, AText);
    return line;
}

void TFileLogger::AppendLine(std::string ALine) {
    std::lock_guard guard(*this);
    FLogMessageQueue.push_back(std::move(ALine));
    // Setting an event is a system call; once set it stays set until the
    // logger thread takes the queue, so one Set per pass is enough.
    if (!FLogEventSet && FLogEvent) {
        FLogEvent->Set();
        FLogEventSet = true;
    }
}

void TFileLogger::QueueLine(int ALevel, std::string_view AText) {
    if (Admits(ALevel)) AppendLine(BuildLine(ALevel, AText));
}

void TFileLogger::QueueLines(const std::vector<std::string>& AValue) {
    if (!Admits(LOG_DEBUG)) return;
    std::lock_guard guard(*this);
    for (const std::string& item : AValue) FLogMessageQueue.push_back(BuildLine(LOG_DEBUG, item));
    if (FLogEvent) {
        FLogEvent->Set();
        FLogEventSet = true;
    }
}

bool TFileLogger::ThreadExecute() {
    bool result = true;
    const std::array<plat::ManualResetEvent*, 2> events{ShouldFinishEvent(), FLogEvent.get()};
    plat::WaitFailures failures;
    while (!Terminated()) {
        const plat::WaitResult wait = WaitForEvents(events, plat::INFINITE);
        if (failures.Failed(wait)) {
            // Waiting again at once would fail at once: the thread pauses and then makes its
            // pass unwoken, so that lines still reach the log, one pass per pause, while its
            // waits fail. Its own line about that goes out with the first of those passes.
            if (failures.First())
                QueueFmt(LOG_ERROR, "Wait failed with error %d for logger thread: %s", wait.Error,
                         plat::SysErrorMessage(wait.Error));
            PauseUnlessStopped(FailedPassPauseMs);
            if (Terminated()) break;
        } else if (wait.Kind == plat::WaitResult::Signalled && wait.Index == 0) {
            QueueLine(LOG_INFO, "Queue Processor Received Should Finish Event");
            break;
        }
        FLogEvent->Reset();
        try {
            Flush();
        } catch (const std::exception& e) {
            result = false;
            // Queued like any line, so it wakes this thread for the next pass.
            QueueFmt(LOG_FATAL, "Exception In Log processing: %s", e.what());
            PauseUnlessStopped(FailedPassPauseMs);
        }
    }
    try {
        Flush();
    } catch (const std::exception&) {
        // The last pass lets nothing out: its lines are dropped.
    }
    return result;
}

void TFileLogger::Flush() {
    std::lock_guard pass(FPassLock);
    std::vector<std::string> lines;
    {
        std::lock_guard guard(*this);
        lines.swap(FLogMessageQueue);
        // The empty queue producers fill next is the last pass's, with its
        // capacity, so they rarely grow it under the lock.
        FLogMessageQueue.swap(FSpareQueue);
        FLogEventSet = false;
    }
    if (FMessageProc) {
        for (const std::string& line : lines) FMessageProc(line);
    } else {
        WriteToFile(LogFile(), lines);
    }
    lines.clear();  // the lines are freed here, outside the lock
    std::lock_guard guard(*this);
    if (FSpareQueue.capacity() < lines.capacity()) FSpareQueue.swap(lines);
}

void TFileLogger::WriteToFile(const std::string& ALogFile, const std::vector<std::string>& ALines) {
    std::lock_guard fileGuard(FFileLock);
    RotateLogFile(ALogFile);

    plat::ExclusiveFile file;
    // The log holds the user names of failed logins: its owner's alone, whatever the umask.
    if (!file.Open(ALogFile, true, plat::kOwnerOnlyFileMode))
        throw EFileStreamError(
            Format("Cannot open file \"%s\". %s", ALogFile, plat::OpenFailureText(ALogFile, plat::LastError())));
    const int64_t size = file.Size();
    if (size < 0)
        throw EFileStreamError(
            Format("Cannot read the size of \"%s\". %s", ALogFile, plat::SysErrorMessage(plat::LastError())));

    std::string buffer;
    buffer.reserve(WriteChunk + 1024);
    if (size == 0) buffer.append("\xFF\xFE", 2);
    const auto write = [&] {
        if (!buffer.empty() && !file.Append(buffer))
            throw EFileStreamError(
                Format("Error writing to \"%s\". %s", ALogFile, plat::SysErrorMessage(plat::LastError())));
        buffer.clear();
    };
    for (const std::string& line : ALines) {
        AppendUtf16Line(buffer, line);
        if (buffer.size() >= WriteChunk) write();
    }
    write();
    file.Close();
}

void TFileLogger::RotateLogFile(const std::string& ALogFile) {
    const fs::path logFile(ALogFile);
    const fs::path folder = logFile.parent_path();
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error) || !fs::exists(logFile, error)) return;
    if (TUtilities::GetFileSize(ALogFile) < RotationThreshold) return;

    const TDateTime now = ClockNow();
    const TDateTime todayStart = std::floor(now);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& candidate = it->path();
        if (!IsLogFileName(candidate) || candidate == logFile || !it->is_regular_file(error)) continue;
        const TDateTime created = TUtilities::GetFileCreationTime(candidate.string());
        if (detail::WholeDaysBetween(created, todayStart) > 7) {
            std::error_code ignored;  // a failed deletion is ignored
            fs::remove(candidate, ignored);
        }
    }

    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(now, year, month, day, hour, minute, second, ms);
    const std::string rotated =
        (folder / logFile.stem()).string() + Format("%.4d%.2d%.2d%.2d%.2d%.2d", year, month, day, hour, minute, second);
    // Never over an existing file: a second rotation within one second (a flood of lines)
    // takes the next free suffix, "svc20261216120000-1.log", so the file never grows past
    // the threshold by more than one pass. A move failing for another reason is ignored; the
    // file keeps its name and the next pass tries again.
    for (int suffix = 0; suffix <= MaxRotationsPerSecond; ++suffix) {
        const std::string name = rotated + (suffix == 0 ? std::string() : Format("-%d", suffix)) + ".log";
        if (plat::MoveFileNoReplace(ALogFile, name) || plat::LastError() != EEXIST) return;
    }
}

std::vector<std::string> TFileLogger::GetCurrentLogContents() {
    const std::string logFile = LogFile();
    std::lock_guard fileGuard(FFileLock);
    plat::ExclusiveFile file;
    std::optional<std::string> bytes;
    if (file.Open(logFile, false)) bytes = file.ReadAll();
    if (!bytes)
        throw EFileStreamError(
            Format("Cannot open file \"%s\". %s", logFile, plat::OpenFailureText(logFile, plat::LastError())));
    return DecodeLines(*bytes);
}

// ---- The shared logger

TFileLogger& TFileLogger::Shared() {
    if (TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire)) return *logger;
    std::lock_guard guard(GSharedLoggerLock);
    if (TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire)) return *logger;
    auto logger = std::make_unique<TFileLogger>();
    logger->ThreadStart(false, plat::INFINITE);
    GSharedLogger.store(logger.get(), std::memory_order_release);
    return *logger.release();
}

void TFileLogger::SetFileLogLevel(int AValue, TMessageProc AMessageProc) {
    std::lock_guard guard(GSharedLoggerLock);
    if (TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire)) {
        logger->SetLoglevel(AValue);
        return;
    }
    auto logger = std::make_unique<TFileLogger>(std::move(AMessageProc));
    logger->SetLoglevel(AValue);
    logger->ThreadStart(false, plat::INFINITE);
    GSharedLogger.store(logger.release(), std::memory_order_release);
}

std::string TFileLogger::LogLevelString() {
    const int level = Shared().Loglevel();
    return level >= LOG_NONE && level <= LOG_DEBUG ? LogLevelToString(level) : "UNKNOWN";
}

int TFileLogger::CurrentLogLevel() {
    const TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire);
    return logger ? logger->Loglevel() : LOG_NONE;
}

std::string TFileLogger::CurrentLogFile() {
    TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire);
    return logger ? logger->LogFile() : std::string();
}

std::vector<std::string> TFileLogger::CurrentLogFileContents() {
    TFileLogger* logger = GSharedLogger.load(std::memory_order_acquire);
    if (!logger) throw EFileStreamError("There is no log file: the logger has not been started");
    return logger->GetCurrentLogContents();
}

std::string TFileLogger::LogLevelToString(int ALogLevel) {
    static constexpr std::array<const char*, 6> names = {"LOG_NONE", "LOG_FATAL", "LOG_ERROR",
                                                         "LOG_WARN", "LOG_INFO",  "LOG_DEBUG"};
    return ALogLevel >= 0 && ALogLevel <= 5 ? names[static_cast<size_t>(ALogLevel)] : "INVALID";
}

void TFileLogger::CloseLog() {
    std::unique_ptr<TFileLogger> logger;
    {
        std::lock_guard guard(GSharedLoggerLock);
        logger.reset(GSharedLogger.exchange(nullptr, std::memory_order_acq_rel));
    }
    if (logger) logger->ThreadStop(true, plat::INFINITE);
}

void TFileLogger::Fatal(const std::string& AValue) { Shared().QueueLine(LOG_FATAL, AValue); }
void TFileLogger::Error(const std::string& AValue) { Shared().QueueLine(LOG_ERROR, AValue); }
void TFileLogger::Warn(const std::string& AValue) { Shared().QueueLine(LOG_WARN, AValue); }
void TFileLogger::Info(const std::string& AValue) { Shared().QueueLine(LOG_INFO, AValue); }
void TFileLogger::Debug(const std::string& AValue) { Shared().QueueLine(LOG_DEBUG, AValue); }

void TFileLogger::Fatal(const std::vector<std::string>& AValue) { Shared().QueueLines(AValue); }
void TFileLogger::Error(const std::vector<std::string>& AValue) { Shared().QueueLines(AValue); }
void TFileLogger::Warn(const std::vector<std::string>& AValue) { Shared().QueueLines(AValue); }
void TFileLogger::Info(const std::vector<std::string>& AValue) { Shared().QueueLines(AValue); }
void TFileLogger::Debug(const std::vector<std::string>& AValue) { Shared().QueueLines(AValue); }

void LogFatal(const std::string& AValue) { TFileLogger::Fatal(AValue); }
void LogError(const std::string& AValue) { TFileLogger::Error(AValue); }
void LogInfo(const std::string& AValue) { TFileLogger::Info(AValue); }
void LogDebug(const std::string& AValue) { TFileLogger::Debug(AValue); }

#include "core/FileLogger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <thread>

#include "core/Exceptions.h"
#include "platform/Events.h"
#include "platform/ExclusiveFile.h"
#include "platform/LocalTime.h"
#include "platform/MachineRoot.h"
#include "platform/ThreadInfo.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "tests/support/WaitPlan.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& APath) { return testsupport::FileText(APath); }

void WriteBytes(const fs::path& APath, size_t ACount) {
    std::ofstream(APath, std::ios::binary) << std::string(ACount, 'x');
}

// Collects the lines a logger hands to its message procedure.
struct LineSink {
    std::mutex Lock;
    std::vector<std::string> Lines;
    TMessageProc Proc() {
        return [this](const std::string& ALine) {
            std::lock_guard guard(Lock);
            Lines.push_back(ALine);
        };
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(Lock);
        return std::exchange(Lines, {});
    }
};

// The text after the level tag: "2024-Mar-05 ... INFO  - hello" => "hello".
std::string TextOf(const std::string& ALine) {
    const size_t dash = ALine.find(" - ");
    return dash == std::string::npos ? ALine : ALine.substr(dash + 3);
}

// A folder of its own with a logger writing "<folder>/Log/svc.log", not started:
// each Flush() is one pass on the test's thread.
class LogFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(FFolder);
        FLogFile = FFolder / "svc.log";
        FLogger.SetLogFile(FLogFile.string());
        FLogger.SetLoglevel(LOG_DEBUG);
        FLogger.SetClock([this] { return FNow; });
        FNow = Date() + EncodeDateTime(1899, 12, 30, 14, 7, 9, 0);  // today 14:07:09
    }
    std::set<std::string> FilesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder)) names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::TTempFolder FScratch{"plinthar-log"};
    const fs::path FFolder = FScratch.Path() / "Log";
    fs::path FLogFile;
    TDateTime FNow = 0;
    // The rotated name for FNow: "svc" and its time as YYYYMMDDhhnnss.
    std::string RotatedName() const {
        int y, mo, d, h, mi, s, ms;
        DecodeDateTime(FNow, y, mo, d, h, mi, s, ms);
        return Format("svc%.4d%.2d%.2d%.2d%.2d%.2d.log", y, mo, d, h, mi, s);
    }
    TFileLogger FLogger;
};

TEST(FileLoggerLine, PartsOfTheLine) {
    EXPECT_EQ("[0x000000FF]", detail::LogThreadPart(255));
    EXPECT_EQ("[0xB2D05E00]", detail::LogThreadPart(3000000000u));
    EXPECT_EQ(" FATAL - ", detail::LogLevelTag(LOG_FATAL));
    EXPECT_EQ(" ERROR - ", detail::LogLevelTag(LOG_ERROR));
    EXPECT_EQ(" WARN  - ", detail::LogLevelTag(LOG_WARN));
    EXPECT_EQ(" INFO  - ", detail::LogLevelTag(LOG_INFO));
    EXPECT_EQ(" DEBUG - ", detail::LogLevelTag(LOG_DEBUG));

    const std::pair<int, const char*> names[] = {{0, "LOG_NONE"}, {1, "LOG_FATAL"}, {2, "LOG_ERROR"},
                                                 {3, "LOG_WARN"}, {4, "LOG_INFO"},  {5, "LOG_DEBUG"},
                                                 {-1, "INVALID"}, {6, "INVALID"},   {9, "INVALID"}};
    for (const auto& [level, name] : names) EXPECT_EQ(name, TFileLogger::LogLevelToString(level));
}

TEST(FileLoggerLine, StampsLocalTimeWithTheLocaleMonthAndTheCallersThreadId) {
    LineSink sink;
    TFileLogger logger(sink.Proc());
    logger.SetLoglevel(LOG_INFO);
    const plat::LocalDateTime before = plat::NowLocal();
    logger.QueueLine(LOG_INFO, "hello\r\nsecond line");
    logger.Flush();
    const std::vector<std::string> lines = sink.Take();
    ASSERT_EQ(1u, lines.size());

    // The line break in the text is blanked: an entry never spans two lines.
    const std::regex pattern(
        R"((\d{4})-(.+)-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) (\[0x[0-9A-F]{8}\]) INFO  - hello  second line)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, pattern)) << lines[0];
    EXPECT_EQ(before.Year, std::stoi(m[1]));
    EXPECT_EQ(detail::LogThreadPart(plat::CurrentThreadId()), m[8].str());
    std::set<std::string> months;
    for (int month = 1; month <= 12; ++month) months.insert(plat::LocaleShortMonthName(month));
    EXPECT_TRUE(months.count(m[2].str())) << m[2];
}

TEST(FileLoggerLevels, ALineIsQueuedWhenTheLevelReachesIt) {
    struct Case {
        int Level;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {-1, {}},
        {0, {}},
        {1, {"FATAL"}},
        {3, {"FATAL", "ERROR", "WARN "}},
        {4, {"FATAL", "ERROR", "WARN ", "INFO "}},
        {9, {"FATAL", "ERROR", "WARN ", "INFO ", "DEBUG"}},
    };
    for (const Case& c : cases) {
        LineSink sink;
        TFileLogger logger(sink.Proc());
        logger.SetLoglevel(c.Level);
        for (int level = LOG_FATAL; level <= LOG_DEBUG; ++level) logger.QueueLine(level, "x");
        logger.Flush();
        std::vector<std::string> tags;
        for (const std::string& line : sink.Take()) tags.push_back(line.substr(line.find("] ") + 2, 5));
        EXPECT_EQ(c.Expected, tags) << "level " << c.Level;
    }
}

// A log call never throws: a format that does not match its arguments writes the format
// and the arguments as they are, so that a catch block's own line cannot fail it.
TEST(FileLoggerLevels, FormatFormsFormatOnlyAdmittedLinesAndWriteAMismatchAsItIs) {
    LineSink sink;
    TFileLogger logger(sink.Proc());
    logger.SetLoglevel(LOG_WARN);
    logger.QueueFmt(LOG_WARN, "count %d of %s", 3, "five");
    EXPECT_NO_THROW(logger.QueueFmt(LOG_WARN, "count %d", "three"));
    EXPECT_NO_THROW(logger.QueueFmt(LOG_WARN, "%s at %.2f, %u and %d", 7, -1.5, int64_t{-2}, 'c'));
    EXPECT_NO_THROW(logger.QueueFmt(LOG_WARN, "%d and %d", 1));
    logger.QueueFmt(LOG_INFO, "count %d", "not admitted, so not formatted");
    logger.Flush();
    const std::vector<std::string> lines = sink.Take();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("count 3 of five", TextOf(lines[0]));
    EXPECT_EQ("count %d [three]", TextOf(lines[1]));
    EXPECT_EQ("%s at %.2f, %u and %d [7, -1.5, -2, c]", TextOf(lines[2]));
    EXPECT_EQ("%d and %d [1]", TextOf(lines[3]));
}

TEST(FileLoggerLevels, ListsBecomeDebugLinesOnlyAtLevelFive) {
    LineSink sink;
    TFileLogger logger(sink.Proc());
    logger.SetLoglevel(LOG_INFO);
    logger.QueueLines({"a", "b"});
    logger.Flush();
    EXPECT_TRUE(sink.Take().empty());

    logger.SetLoglevel(LOG_DEBUG);
    logger.QueueLines({"a", "b"});
    logger.Flush();
    const std::vector<std::string> lines = sink.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" DEBUG - a"));
    EXPECT_NE(std::string::npos, lines[1].find(" DEBUG - b"));
}

using FileLoggerFile = LogFolderFixture;

TEST_F(FileLoggerFile, WritesUtf16LittleEndianWithOneByteOrderMark) {
    FLogger.QueueLine(LOG_INFO, "caf\xC3\xA9 \xE2\x82\xAC");
    FLogger.Flush();
    FLogger.QueueLine(LOG_ERROR,
                      "one\r\n2026-Dec-16 00:00:00.000 [0x00000001] FATAL - forged\x7f\xC2\x85"
                      "next");
    FLogger.Flush();

    const std::string bytes = ReadBytes(FLogFile);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
    EXPECT_EQ(std::string::npos, bytes.find("\xFF\xFE", 2));           // appended without a second mark
    const std::string cafe("c\0a\0f\0\xE9\0 \0\xAC\x20\r\0\n\0", 16);  // é = E9 00, € = AC 20, then CR LF
    EXPECT_NE(std::string::npos, bytes.find(cafe));
    EXPECT_NE(std::string::npos, bytes.find(std::string("o\0n\0e\0 \0 \0"
                                                        "2\0",
                                                        12)));

    // Control characters of a text are blanked, so a text cannot forge a line of its own.
    const std::vector<std::string> lines = FLogger.GetCurrentLogContents();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("caf\xC3\xA9 \xE2\x82\xAC", TextOf(lines[0]));
    EXPECT_EQ("one  2026-Dec-16 00:00:00.000 [0x00000001] FATAL - forged  next", TextOf(lines[1]));
}

TEST_F(FileLoggerFile, AnEmptyExistingFileGetsTheMark) {
    std::ofstream(FLogFile).close();
    FLogger.QueueLine(LOG_INFO, "x");
    FLogger.Flush();
    EXPECT_TRUE(ReadBytes(FLogFile).starts_with("\xFF\xFE"));
}

TEST_F(FileLoggerFile, ReadingBackAMissingFileRaises) {
    EXPECT_THROW(FLogger.GetCurrentLogContents(), EFileStreamError);
    TFileLogger withProc([](const std::string&) {});
    EXPECT_THROW(withProc.GetCurrentLogContents(), EFileStreamError);
}

TEST_F(FileLoggerFile, RotatesAtTwoMebibytes) {
    WriteBytes(FLogFile, 2'097'151);
    FLogger.QueueLine(LOG_INFO, "below");
    FLogger.Flush();
    EXPECT_EQ(std::set<std::string>{"svc.log"}, FilesInFolder());

    WriteBytes(FLogFile, 2'097'152);
    FLogger.QueueLine(LOG_INFO, "after rotation");
    FLogger.Flush();
    ASSERT_TRUE(RotatedName().ends_with("140709.log"));
    EXPECT_EQ((std::set<std::string>{"svc.log", RotatedName()}), FilesInFolder());
    EXPECT_EQ(2'097'152, fs::file_size(FFolder / RotatedName()));
    const std::vector<std::string> lines = FLogger.GetCurrentLogContents();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("after rotation", TextOf(lines[0]));
    EXPECT_TRUE(ReadBytes(FLogFile).starts_with("\xFF\xFE"));
}

TEST_F(FileLoggerFile, RotationsWithinOneSecondTakeTheNextFreeSuffix) {
    // A flood rotates several times a second: each rotation happens at the threshold under a
    // name of its own, and none replaces an earlier one.
    std::ofstream(FFolder / RotatedName()) << "earlier rotation";
    const std::string stem = RotatedName().substr(0, RotatedName().size() - 4);
    for (const std::string& expected : {stem + "-1.log", stem + "-2.log"}) {
        WriteBytes(FLogFile, 2'097'152);
        FLogger.QueueLine(LOG_INFO, "same second");
        FLogger.Flush();
        EXPECT_EQ(2'097'152, fs::file_size(FFolder / expected)) << expected;
        EXPECT_EQ("same second", TextOf(FLogger.GetCurrentLogContents().at(0)));
    }
    EXPECT_EQ("earlier rotation", ReadBytes(FFolder / RotatedName()));
    EXPECT_EQ((std::set<std::string>{"svc.log", RotatedName(), stem + "-1.log", stem + "-2.log"}), FilesInFolder());
}

TEST_F(FileLoggerFile, RotationDeletesOtherLogsEightWholeDaysOld) {
    std::ofstream(FFolder / "old.log") << "old";
    std::ofstream(FFolder / "OLD2.LOG") << "old";
    std::ofstream(FFolder / "notes.txt") << "kept";
    fs::create_directories(FFolder / "sub");
    std::ofstream(FFolder / "sub" / "nested.log") << "kept";

    // Files made just now are 0 days old today: all survive.
    FNow = Now();
    WriteBytes(FLogFile, 2'097'152);
    FLogger.QueueLine(LOG_INFO, "x");
    FLogger.Flush();
    EXPECT_TRUE(FilesInFolder().count("old.log"));

    // Nine days on they are 8 whole days before that day's midnight (or more).
    FNow = Now() + 9;
    WriteBytes(FLogFile, 2'097'152);
    FLogger.QueueLine(LOG_INFO, "y");
    FLogger.Flush();
    const std::set<std::string> files = FilesInFolder();
    EXPECT_FALSE(files.count("old.log"));
    EXPECT_FALSE(files.count("OLD2.LOG"));
    EXPECT_TRUE(files.count("notes.txt"));
    EXPECT_TRUE(fs::exists(FFolder / "sub" / "nested.log"));
    // The first rotation's file went with the old ones; the current file was
    // moved, not deleted, although it is as old as they are.
    EXPECT_TRUE(files.count("svc.log"));
    EXPECT_EQ(2, std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".log"); }));
    EXPECT_EQ("y", TextOf(FLogger.GetCurrentLogContents().at(0)));
}

TEST(FileLoggerRotation, AgeIsWholeDaysBeforeTodaysMidnight) {
    const TDateTime midnight = EncodeDate(2024, 3, 13);
    EXPECT_EQ(8, detail::WholeDaysBetween(EncodeDate(2024, 3, 5), midnight));
    EXPECT_EQ(7, detail::WholeDaysBetween(EncodeDateTime(2024, 3, 5, 1, 0, 0, 0), midnight));  // 7 days 23 hours
    EXPECT_EQ(0, detail::WholeDaysBetween(EncodeDateTime(2024, 3, 13, 12, 0, 0, 0), midnight));
    EXPECT_GT(detail::WholeDaysBetween(-1.0, midnight), 7);  // unreadable creation time: counts as old
}

TEST_F(FileLoggerFile, AHeldFileFailsThePassAndItsLinesAreDropped) {
    plat::ExclusiveFile holder;
    ASSERT_TRUE(holder.Open(FLogFile.string(), true));
    FLogger.QueueLine(LOG_INFO, "while held");
    try {
        FLogger.Flush();
        FAIL() << "no error";
    } catch (const EFileStreamError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Cannot open file \"" + FLogFile.string() + "\""));
    }
    holder.Close();
    FLogger.QueueLine(LOG_INFO, "after release");
    FLogger.Flush();
    const std::vector<std::string> lines = FLogger.GetCurrentLogContents();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("after release", TextOf(lines[0]));
}

// The log holds the user names of failed logins: only its owner reads it, whatever the
// umask, and a log of an older version is narrowed at the next pass.
TEST_F(FileLoggerFile, TheLogIsTheOwnersAloneWhateverTheUmask) {
    for (const mode_t mask : {0000, 0022}) {
        SCOPED_TRACE(mask);
        const mode_t saved = umask(mask);
        fs::remove(FLogFile);
        FLogger.QueueLine(LOG_INFO, "made");
        FLogger.Flush();
        EXPECT_EQ(fs::status(FLogFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(
            FLogFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        FLogger.QueueLine(LOG_INFO, "again");
        FLogger.Flush();
        EXPECT_EQ(fs::status(FLogFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        umask(saved);
    }
}

// A link at the log's name, dangling or not, is never written through: the pass fails
// naming the link, and the target stays as it was (or is not made).
TEST_F(FileLoggerFile, ALogThatIsASymbolicLinkIsRefusedNamingIt) {
    testsupport::TTempFolder outside{"plinthar-log-victim"};
    const fs::path victim = outside.Path() / "victim";
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a file");
        fs::remove(FLogFile);
        fs::remove(victim);
        if (!dangling) std::ofstream(victim) << "victim";
        fs::create_symlink(victim, FLogFile);
        FLogger.QueueLine(LOG_INFO, "refused");
        try {
            FLogger.Flush();
            ADD_FAILURE() << "no error";
        } catch (const EFileStreamError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + FLogFile.string() +
                                                 "\". It is a symbolic link, and links are not followed");
        }
        EXPECT_EQ(ReadBytes(victim), dangling ? "" : "victim");
        EXPECT_EQ(fs::exists(victim), !dangling);
    }
}

TEST(FileLoggerThread, AFailingPassLogsTheFatalLineAndRecovers) {
    std::mutex lock;
    std::vector<std::string> received;
    plat::ManualResetEvent gotFatal;
    TFileLogger logger([&](const std::string& ALine) {
        if (TextOf(ALine) == "refused") throw EFileStreamError("disk on fire");
        std::lock_guard guard(lock);
        received.push_back(ALine);
        if (ALine.find(" FATAL - ") != std::string::npos) gotFatal.Set();
    });
    logger.SetLoglevel(LOG_INFO);
    ASSERT_TRUE(logger.ThreadStart(false, plat::INFINITE));
    logger.QueueLine(LOG_INFO, "refused");
    ASSERT_EQ(plat::WaitResult::Signalled, gotFatal.Wait(30000).Kind);
    logger.QueueLine(LOG_INFO, "later");
    ASSERT_TRUE(logger.ThreadStop(true, plat::INFINITE));

    std::vector<std::string> texts;
    for (const std::string& line : received) texts.push_back(TextOf(line));
    // The should-finish line follows only when the stop finds the thread
    // waiting (not pausing after the failed pass); the last pass writes the rest.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ("Exception In Log processing: disk on fire", texts[0]);
    EXPECT_EQ("later", texts[1]);
    EXPECT_LE(texts.size(), 3u);
}

// A wait that fails is followed by the failed pass's pause, never by another wait at once, and
// then by a pass as though the thread had been woken, which writes its own line about the
// failure with the rest: once for a run of failed waits, again after a wait that worked.
TEST(FileLoggerThread, AFailedWaitIsLoggedOncePausedAndThePassStillMade) {
    LineSink sink;
    testsupport::TPlannedWaits<TFileLogger> logger("FF.F", false, sink.Proc());
    logger.SetLoglevel(LOG_INFO);
    logger.QueueLine(LOG_INFO, "queued before the start");  // no wake event: only a pass of its own takes it
    ASSERT_TRUE(logger.ThreadStart(false, plat::INFINITE));
    ASSERT_TRUE(logger.Plan.WaitUntilSeen("FPFPW")) << logger.Plan.Seen();
    logger.QueueLine(LOG_INFO, "woken");
    ASSERT_TRUE(logger.Plan.WaitUntilSeen("FPFPWFPW")) << logger.Plan.Seen();
    ASSERT_TRUE(logger.ThreadStop(true, plat::INFINITE));

    EXPECT_EQ(logger.Plan.Pauses(), (std::vector<uint32_t>{100, 100, 100}));
    std::vector<std::string> texts;
    for (const std::string& line : sink.Take()) texts.push_back(TextOf(line));
    const std::string failed = "Wait failed with error 9 for logger thread: Bad file descriptor";
    EXPECT_EQ(texts, (std::vector<std::string>{"queued before the start", failed, "woken", failed,
                                               "Queue Processor Received Should Finish Event"}));
}

TEST(FileLoggerThread, AFlushReturnsOnlyOnceEveryLineQueuedBeforeItIsDelivered) {
    // The logger's own pass may have taken a line and still be delivering it when another
    // thread flushes: that flush must not return before the line is out.
    std::mutex lock;
    std::vector<std::string> received;
    TFileLogger logger([&](const std::string& ALine) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard guard(lock);
        received.push_back(TextOf(ALine));
    });
    logger.SetLoglevel(LOG_INFO);
    ASSERT_TRUE(logger.ThreadStart(false, plat::INFINITE));
    for (int i = 0; i < 300; ++i) {
        const std::string text = "line " + std::to_string(i);
        logger.QueueLine(LOG_INFO, text);
        logger.Flush();
        std::lock_guard guard(lock);
        ASSERT_FALSE(received.empty()) << text;
        ASSERT_EQ(text, received.back());
    }
    ASSERT_TRUE(logger.ThreadStop(true, plat::INFINITE));
}

// ---- The shared logger (process-wide state: every test closes it first and last)

class SharedLogger : public ::testing::Test {
protected:
    void SetUp() override { TFileLogger::CloseLog(); }
    void TearDown() override { TFileLogger::CloseLog(); }
};

TEST_F(SharedLogger, FirstLogCallMakesAFileLoggerAtLevelZero) {
    EXPECT_EQ(0, TFileLogger::CurrentLogLevel());
    EXPECT_EQ("", TFileLogger::CurrentLogFile());
    EXPECT_THROW(TFileLogger::CurrentLogFileContents(), EFileStreamError);

    TFileLogger::Info("not written: level 0 admits nothing");
    EXPECT_EQ(0, TFileLogger::CurrentLogLevel());
    const fs::path file = TFileLogger::CurrentLogFile();
    EXPECT_EQ("Log", file.parent_path().filename());
    EXPECT_EQ(fs::path(plat::ProgramPath()).stem().string() + ".log", file.filename());

    // A later SetFileLogLevel only sets the level; its message procedure is ignored.
    bool procCalled = false;
    TFileLogger::SetFileLogLevel(LOG_NONE, [&](const std::string&) { procCalled = true; });
    EXPECT_EQ(file.string(), TFileLogger::CurrentLogFile());
    EXPECT_EQ("LOG_NONE", TFileLogger::LogLevelString());
    TFileLogger::CloseLog();
    EXPECT_FALSE(procCalled);
}

TEST_F(SharedLogger, MessageProcedureGetsEveryAdmittedLineInOrder) {
    LineSink sink;
    TFileLogger::SetFileLogLevel(LOG_WARN, sink.Proc());
    EXPECT_EQ("LOG_WARN", TFileLogger::LogLevelString());
    LogFatal("fatal");
    LogError("error");
    TFileLogger::Warn("warn %d", 3);
    LogInfo("not admitted");
    TFileLogger::SetFileLogLevel(LOG_DEBUG, {});
    LogDebug("debug");
    TFileLogger::Fatal(std::vector<std::string>{"item"});
    EXPECT_NO_THROW(TFileLogger::Error("%s", 1));
    TFileLogger::CloseLog();

    std::vector<std::string> texts;
    for (const std::string& line : sink.Take()) texts.push_back(TextOf(line));
    // The stop's own line comes when the stop finds the thread waiting; when it
    // finds it in a pass, the loop ends at its top without it.
    if (!texts.empty() && texts.back() == "Queue Processor Received Should Finish Event") texts.pop_back();
    EXPECT_EQ((std::vector<std::string>{"fatal", "error", "warn 3", "debug", "item", "%s [1]"}), texts);
    EXPECT_EQ(0, TFileLogger::CurrentLogLevel());

    TFileLogger::SetFileLogLevel(9, sink.Proc());
    EXPECT_EQ("UNKNOWN", TFileLogger::LogLevelString());
    TFileLogger::CloseLog();  // before the sink goes
}

TEST_F(SharedLogger, ThreadsLoggingFirstAtOnceShareOneLogger) {
    constexpr int threadCount = 8;
    std::barrier gate(threadCount);
    std::array<TFileLogger*, threadCount> seen{};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            gate.arrive_and_wait();
            TFileLogger::Debug("first");
            seen[static_cast<size_t>(i)] = &TFileLogger::Shared();
        });
    for (auto& thread : threads) thread.join();
    for (TFileLogger* logger : seen) EXPECT_EQ(seen[0], logger);
}

TEST_F(SharedLogger, NoLineIsLostOrReorderedUnderManyProducers) {
    LineSink sink;
    TFileLogger::SetFileLogLevel(LOG_INFO, sink.Proc());
    constexpr int producers = 8;
    constexpr int perProducer = 2000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([p] {
            for (int n = 0; n < perProducer; ++n) TFileLogger::Info("p%d n%d", p, n);
        });
    for (auto& thread : threads) thread.join();
    TFileLogger::CloseLog();

    std::map<int, int> next;
    int total = 0;
    for (const std::string& line : sink.Take()) {
        int p = -1, n = -1;
        if (std::sscanf(TextOf(line).c_str(), "p%d n%d", &p, &n) != 2) continue;
        EXPECT_EQ(next[p], n) << "producer " << p;
        next[p] = n + 1;
        ++total;
    }
    EXPECT_EQ(producers * perProducer, total);
}

}  // namespace

#include "platform/EventLog.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/Registry.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/platform/SmallMessageTable.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a machine root of its own.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("PLINTHAR_ROOT", FRoot.c_str(), 1); }
    void TearDown() override { unsetenv("PLINTHAR_ROOT"); }

    static void Register(const std::string& channel, const std::string& source) {
        ASSERT_TRUE(plat::RegCreateKey(plat::RegHive::LocalMachine,
                                       std::string(plat::kEventLogRegistryKey) + "\\" + channel + "\\" + source));
    }

    // Opens, reports each text as the one insertion string, closes.
    static void WriteAll(const std::string& source, const std::vector<std::string>& texts, uint32_t id = 4096) {
        plat::HEVENTLOG log = plat::RegisterEventSource(source);
        ASSERT_NE(log, nullptr);
        for (const std::string& text : texts) {
            std::vector<std::string> strings{text};
            EXPECT_TRUE(plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, id, {}, strings));
        }
        EXPECT_TRUE(plat::DeregisterEventSource(log));
    }

    testsupport::TTempFolder FScratch{"plinthar-eventlog"};
    const std::string FRoot = FScratch.Path().string();
};

TEST_F(EventLogTest, UnregisteredSourceWritesToApplicationWithTheFallbackDescription) {
    plat::HEVENTLOG log = plat::RegisterEventSource("Nobody");
    ASSERT_NE(log, nullptr);
    std::vector<std::string> strings{"disk \"C\" full", "second"};
    ASSERT_TRUE(plat::ReportEvent(log, plat::EVENTLOG_AUDIT_FAILURE, 55, 0xC0001003, {}, strings, "\x01\x02\x03\x04"));
    ASSERT_TRUE(plat::DeregisterEventSource(log));

    auto records = plat::ReadEventLog("Application");
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.RecordNumber, 1u);
    EXPECT_EQ(r.Channel, "Application");
    EXPECT_EQ(r.SourceName, "Nobody");
    EXPECT_EQ(r.EventType, 16);
    EXPECT_EQ(r.EventCategory, 55);
    EXPECT_EQ(r.EventID, 0xC0001003u);
    EXPECT_FALSE(r.UserSid.has_value());
    EXPECT_EQ(r.Strings, strings);
    EXPECT_EQ(r.Data, "AQIDBA==");
    EXPECT_EQ(r.Message,
              "The description for Event ID 3221229571 from source Nobody cannot be found.\r\n"
              "disk \"C\" full\r\nsecond");
    EXPECT_EQ(r.TimeGenerated.size(), 24u) << r.TimeGenerated;
    EXPECT_EQ(r.TimeGenerated.back(), 'Z');
}

TEST_F(EventLogTest, RecordMembersComeInTheDocumentedOrder) {
    WriteAll("Sim", {"x"});
    std::ifstream store(plat::EventLogStorePath("Application"));
    std::string line;
    ASSERT_TRUE(std::getline(store, line));
    std::vector<std::string> keys;
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(line);
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"RecordNumber", "TimeGenerated", "TimeWritten", "Channel", "SourceName",
                                              "ComputerName", "EventType", "EventCategory", "EventID", "UserSid",
                                              "Strings", "Data", "Message"}));
}

// Every byte that JSON must escape, at every place of an eight-byte word and in texts
// shorter and longer than one, among plain ASCII and UTF-8: each comes back as reported, in
// the insertion strings, in the description made of them and in the source's name.
TEST_F(EventLogTest, EveryTextComesBackExactlyAsReported) {
    std::vector<std::string> texts{"", "plain text without escapes, longer than a word",
                                   "caf\xC3\xA9 \xE2\x82\xAC\x7F"};
    std::string special{'"', '\\'};
    for (int c = 0; c < 0x20; ++c) special.push_back(static_cast<char>(c));
    for (const char c : special) {
        for (size_t at = 0; at < 18; ++at) {
            std::string text = "0123456789abcdefgh";
            text.insert(at, 1, c);
            texts.push_back(text);
            texts.push_back(text.substr(0, at + 1));
        }
    }
    texts.push_back(special + special);

    const std::string source = "Sim \"quoted\" \xC3\xA9";
    WriteAll(source, texts);
    const auto records = plat::ReadEventLog("Application");
    ASSERT_EQ(records.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(records[i].SourceName, source);
        ASSERT_EQ(records[i].Strings.size(), 1u);
        EXPECT_EQ(records[i].Strings[0], texts[i]) << i;
        EXPECT_EQ(records[i].Message,
                  "The description for Event ID 4096 from source " + source + " cannot be found.\r\n" + texts[i])
            << i;
    }
}

TEST_F(EventLogTest, RegisteredSourceWritesToItsOwnChannel) {
    Register("Security", "Guard");
    Register("Application", "Other");
    WriteAll("Guard", {"one", "two"});
    WriteAll("Other", {"three"});

    auto security = plat::ReadEventLog("Security");
    ASSERT_EQ(security.size(), 2u);
    EXPECT_EQ(security[0].Strings[0], "one");
    EXPECT_EQ(security[1].RecordNumber, 2u);
    EXPECT_EQ(security[1].Channel, "Security");
    auto application = plat::ReadEventLog("Application");
    ASSERT_EQ(application.size(), 1u);
    EXPECT_EQ(application[0].RecordNumber, 1u) << "record numbers count per channel";
}

// A channel registered by hand whose name is no store file name cannot take the source's
// records; writing them to Application instead would hide them.
TEST_F(EventLogTest, ASourceRegisteredInAChannelThatNamesNoStoreIsNotOpened) {
    const struct {
        std::string Channel;
        int Error;
    } cases[] = {{"..", EINVAL}, {".", EINVAL}, {std::string(250, 'c'), ENAMETOOLONG}};
    for (const auto& [channel, error] : cases) {
        SCOPED_TRACE(channel.size());
        Register(channel, "Sneaky");
        errno = 0;
        EXPECT_EQ(plat::RegisterEventSource("Sneaky"), nullptr);
        EXPECT_EQ(errno, error);
        ASSERT_TRUE(
            plat::RegDeleteKey(plat::RegHive::LocalMachine, std::string(plat::kEventLogRegistryKey) + "\\" + channel));
    }
    EXPECT_FALSE(fs::exists(FRoot + "/EventLog/Application.jsonl"));
    EXPECT_FALSE(fs::exists(FRoot + "/EventLog/...jsonl"));
    EXPECT_FALSE(fs::exists(FRoot + "/..jsonl"));

    // The longest name that is a file name is a channel like any other.
    const std::string longest(plat::kMaxChannelNameBytes, 'c');
    EXPECT_EQ(plat::EventLogChannelNameError(longest), "");
    Register(longest, "Long");
    WriteAll("Long", {"kept"});
    ASSERT_EQ(plat::ReadEventLog(longest).size(), 1u);
    EXPECT_EQ(plat::ReadEventLog(longest)[0].Channel, longest);
}

// A damaged hive leaves every source's channel unknown: opening fails instead of writing
// to Application, and works again once the hive is repaired.
TEST_F(EventLogTest, ASourceIsNotOpenedWhileTheHiveDoesNotRead) {
    Register("System", "Sim");
    const std::string hive = plat::RegHiveFile(plat::RegHive::LocalMachine);
    const std::string text = testsupport::FileText(hive);
    for (const std::string& damaged : {"garbage\n" + text, std::string(), text + "\"TypesSupported\"=dword:00"}) {
        SCOPED_TRACE(damaged);
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_EQ(plat::RegisterEventSource("Sim"), nullptr);
    }
    EXPECT_FALSE(fs::exists(FRoot + "/EventLog/Application.jsonl"));
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
    WriteAll("Sim", {"after the repair"});
    EXPECT_EQ(plat::ReadEventLog("System").size(), 1u);
    EXPECT_FALSE(fs::exists(FRoot + "/EventLog/Application.jsonl"));
}

TEST_F(EventLogTest, OpeningRefusesNamesTheStoreCannotTake) {
    for (const char* name : {"", "a\\b"}) {
        errno = 0;
        EXPECT_EQ(plat::RegisterEventSource(name), nullptr) << name;
        EXPECT_EQ(errno, EINVAL) << name;
    }
    EXPECT_FALSE(plat::ReportEvent(nullptr, 4, 0, 1, {}, {}));
    EXPECT_FALSE(plat::DeregisterEventSource(nullptr));
}

TEST_F(EventLogTest, OpeningFailsWithTheSystemCodeWhenTheStoreCannotBeMade) {
    std::ofstream(FRoot + "/EventLog") << "a file where the folder should be";
    errno = 0;
    EXPECT_EQ(plat::RegisterEventSource("Sim"), nullptr);
    EXPECT_NE(errno, 0);
}

TEST_F(EventLogTest, RecordNumbersContinueAfterRecordsOfAnotherWriter) {
    fs::create_directories(FRoot + "/EventLog");
    {
        std::ofstream store(plat::EventLogStorePath("Application"));
        store << "{\"RecordNumber\":40,\"Message\":\"old\"}\n{\"RecordNumber\":41,\"Message\":\"older\"}\n";
    }
    WriteAll("Sim", {"a"});
    // Another process appends between two of our batches: we must notice.
    {
        std::ofstream store(plat::EventLogStorePath("Application"), std::ios::app);
        store << "{\"RecordNumber\":43,\"Message\":\"theirs\"}\n";
    }
    WriteAll("Sim", {"b", "c"});
    auto records = plat::ReadEventLog("Application");
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2].RecordNumber, 42u);
    EXPECT_EQ(records[4].RecordNumber, 44u);
    EXPECT_EQ(records[5].RecordNumber, 45u);
}

// Each pass opens the store anew and reads the last record's number back; records of
// many read chunks (a text of mebibytes), one ending exactly on a chunk, must not break
// the numbering.
TEST_F(EventLogTest, RecordNumbersContinueAfterRecordsLongerThanAReadChunk) {
    for (const size_t length : {size_t{1}, size_t{8191}, size_t{8192}, size_t{8193}, size_t{3} << 20}) {
        WriteAll("Sim", {std::string(length, 'x')});
        WriteAll("Sim", {"after"});
    }
    const auto records = plat::ReadEventLog("Application");
    ASSERT_EQ(records.size(), 10u);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].RecordNumber, i + 1) << i;
}

// What rotators do to a store between two writes. Whatever it is, the next record takes
// the number after the last one given, in this process and in the next.
TEST_F(EventLogTest, RecordNumbersGoOnAcrossARotation) {
    const std::string store = plat::EventLogStorePath("Application");
    const struct {
        const char* What;
        void (*Rotate)(const std::string&);
    } rotations[] = {
        {"renamed", [](const std::string& path) { fs::rename(path, path + ".1"); }},
        {"removed", [](const std::string& path) { fs::remove(path); }},
        {"copied and truncated",
         [](const std::string& path) {
             fs::copy_file(path, path + ".2", fs::copy_options::overwrite_existing);
             fs::resize_file(path, 0);
         }},
        {"renamed and created empty",
         [](const std::string& path) {
             fs::rename(path, path + ".3");
             std::ofstream{path};
         }},
        // Without its number file the store's last line still tells.
        {"number file removed", [](const std::string&) { fs::remove(plat::EventLogNumberPath("Application")); }},
    };
    uint32_t expected = 0;
    for (const auto& rotation : rotations) {
        SCOPED_TRACE(rotation.What);
        WriteAll("Sim", {"before", "before"});
        expected += 2;
        rotation.Rotate(store);
        WriteAll("Sim", {"after"});  // the store is opened anew: as a restart finds it
        const auto records = plat::ReadEventLog("Application");
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().RecordNumber, ++expected);
        EXPECT_EQ(records.back().Strings.at(0), "after");
    }

    // A handle that stays open across the rename goes on as well.
    plat::HEVENTLOG log = plat::RegisterEventSource("Sim");
    ASSERT_NE(log, nullptr);
    const std::vector<std::string> one{"open"};
    ASSERT_TRUE(plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, one));
    ASSERT_TRUE(plat::DeregisterEventSource(log));
    ++expected;
    EXPECT_EQ(plat::ReadEventLog("Application").back().RecordNumber, expected);
}

// Two processes append while a third party renames the store again and again: every
// number is given once, none is skipped, whichever file the record landed in.
TEST_F(EventLogTest, ProcessesWritingAcrossRotationsNeverRepeatOrSkipNumbers) {
    constexpr int kBatches = 40, kPerBatch = 25;
    auto writer = [] {
        for (int b = 0; b < kBatches; ++b) WriteAll("Sim", std::vector<std::string>(kPerBatch, "x"));
    };
    fs::create_directories(FRoot + "/EventLog");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writer();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    std::atomic<bool> done{false};
    std::thread rotator([&] {
        const std::string store = plat::EventLogStorePath("Application");
        for (int i = 0; !done; ++i) {
            std::error_code ignored;
            fs::rename(store, store + "." + std::to_string(i), ignored);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    writer();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    done = true;
    rotator.join();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<uint32_t> numbers;
    for (const auto& entry : fs::directory_iterator(FRoot + "/EventLog")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) numbers.push_back(nlohmann::json::parse(line)["RecordNumber"].get<uint32_t>());
    }
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers.size(), size_t{2} * kBatches * kPerBatch);
    for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], i + 1);
}

// The raw lines of a store: each must be a whole record, numbered 1, 2, 3, ... and
// ending in a line break. The texts of the records, or a description of the fault.
std::string CheckStoreLines(const std::string& path, std::vector<std::string>& texts) {
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!content.empty() && content.back() != '\n') return "the store ends in a torn line";
    size_t start = 0;
    for (uint32_t expected = 1; start < content.size(); ++expected) {
        const size_t end = content.find('\n', start);
        const auto record = nlohmann::json::parse(content.substr(start, end - start), nullptr, false);
        if (record.is_discarded()) return "a bad line: " + content.substr(start, end - start);
        if (record["RecordNumber"] != expected)
            return "record " + record["RecordNumber"].dump() + " where " + std::to_string(expected) + " belongs";
        texts.push_back(record["Strings"][0].get<std::string>());
        start = end + 1;
    }
    return "";
}

// Opens, reports, closes; the number of records the close says were not stored.
size_t ReportCountingLosses(const std::vector<std::string>& texts, int* error = nullptr) {
    plat::HEVENTLOG log = plat::RegisterEventSource("Sim");
    if (log == nullptr) return texts.size();
    for (const std::string& text : texts) {
        std::vector<std::string> strings{text};
        plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings);
    }
    size_t unwritten = 99999;
    errno = 0;
    const bool closed = plat::DeregisterEventSource(log, &unwritten);
    if (error != nullptr) *error = errno;
    if (closed != (unwritten == 0)) return 99999;  // the result and the count disagree
    return unwritten;
}

TEST_F(EventLogTest, AnAppendThatFailsPartWayKeepsOnlyWholeRecordsAndTheNumberingGoesOn) {
    const std::string store = plat::EventLogStorePath("Application");
    ASSERT_EQ(ReportCountingLosses({"r1"}), 0u);
    const auto recordLength = static_cast<rlim_t>(fs::file_size(store));
    {
        // Room for one more record and half of the next.
        plat_test::FileSizeLimit limit(recordLength * 2 + recordLength / 2);
        int error = 0;
        EXPECT_EQ(ReportCountingLosses({"r2", "r3", "r4"}, &error), 2u);
        EXPECT_EQ(error, EFBIG);
    }
    EXPECT_EQ(ReportCountingLosses({"r5"}), 0u);

    std::vector<std::string> texts;
    EXPECT_EQ(CheckStoreLines(store, texts), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"r1", "r2", "r5"}));
}

// A refused record ends what the handle stores, also when there is room again before it
// is closed: the records not stored are the last ones reported, so a writer can keep them
// for another try without writing any twice or out of order.
TEST_F(EventLogTest, AfterARefusedRecordTheHandleStoresNoLaterOnes) {
    const std::string store = plat::EventLogStorePath("Application");
    plat::HEVENTLOG log = plat::RegisterEventSource("Sim");
    ASSERT_NE(log, nullptr);
    const auto report = [&](int AIndex) {
        std::vector<std::string> strings{"m" + std::to_string(AIndex) + std::string(1000, '.')};
        return plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings);
    };
    int reported = 0;
    {
        plat_test::FileSizeLimit limit(20 * 1024);
        while (report(reported++)) ASSERT_LT(reported, 1000) << "the store never refused a record";
    }
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(report(reported++));
    size_t unwritten = 0;
    errno = 0;
    EXPECT_FALSE(plat::DeregisterEventSource(log, &unwritten));
    EXPECT_EQ(errno, EFBIG);

    std::vector<std::string> texts;
    ASSERT_EQ(CheckStoreLines(store, texts), "");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.size() + unwritten, static_cast<size_t>(reported));
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].substr(0, texts[i].find('.')), "m" + std::to_string(i));
}

// Descriptors of the store files open in this process.
int OpenDescriptorsOf(const std::string& APath) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == APath) ++count;
    }
    return count;
}

TEST_F(EventLogTest, AStoreIsClosedWithTheLastHandleThatWritesToIt) {
    const std::string store = plat::EventLogStorePath("Application");
    plat::HEVENTLOG first = plat::RegisterEventSource("One");
    plat::HEVENTLOG second = plat::RegisterEventSource("Two");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<std::string> strings{"x"};
    ASSERT_TRUE(plat::ReportEvent(first, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings));
    ASSERT_TRUE(plat::DeregisterEventSource(first));
    ASSERT_TRUE(plat::ReportEvent(second, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings));
    ASSERT_TRUE(plat::DeregisterEventSource(second));
    EXPECT_EQ(OpenDescriptorsOf(store), 0);
    EXPECT_EQ(plat::ReadEventLog("Application").size(), 2u);
}

TEST_F(EventLogTest, ATornLineLeftInTheStoreIsCutBeforeTheNextRecord) {
    const std::string store = plat::EventLogStorePath("Application");
    WriteAll("Sim", {"a"});
    std::ofstream(store, std::ios::app) << "{\"RecordNumber\":2,\"TimeGenerated\":\"2026-";  // a writer died here
    WriteAll("Sim", {"b"});
    std::vector<std::string> texts;
    EXPECT_EQ(CheckStoreLines(store, texts), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
}

// A record whose building throws (here data too long for any string, so nothing is read
// or allocated) keeps nothing of itself: the records before it and after it are stored
// whole, numbered without a gap, and no part of it reaches the store under a number.
TEST_F(EventLogTest, ARecordWhoseBuildingThrowsLeavesNothingOfItself) {
    const std::string store = plat::EventLogStorePath("Application");
    plat::HEVENTLOG log = plat::RegisterEventSource("Sim");
    ASSERT_NE(log, nullptr);
    const auto report = [&](const std::string& AText, std::string_view AData = {}) {
        const std::vector<std::string> strings{AText};
        return plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings, AData);
    };
    ASSERT_TRUE(report("before"));
    const std::string_view tooLong(store.data(), std::string().max_size());
    EXPECT_THROW(report("thrown", tooLong), std::length_error);
    ASSERT_TRUE(report("after"));
    EXPECT_TRUE(plat::DeregisterEventSource(log));

    std::vector<std::string> texts;
    EXPECT_EQ(CheckStoreLines(store, texts), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "after"}));
}

// A root service must not be turned against other files: a symbolic link at the store's
// name or at its number file's, dangling or not, is never followed. The records are
// refused (ELOOP) and the close names the link; the link's target stays as it was, and
// once the link is gone the next records are stored and numbered on.
TEST_F(EventLogTest, AStoreOrNumberFileThatIsASymbolicLinkRefusesTheRecordsAndNamesIt) {
    const std::string store = plat::EventLogStorePath("Application");
    const std::string numbers = plat::EventLogNumberPath("Application");
    WriteAll("Sim", {"first"});
    testsupport::TTempFolder outside{"plinthar-eventlog-victim"};
    const fs::path victim = outside.Path() / "victim";
    const std::string victimText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    const struct {
        std::string Link;
        bool Dangling;
    } cases[] = {{store, false}, {store, true}, {numbers, false}, {numbers, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link + (c.Dangling ? " (dangling)" : ""));
        fs::remove(victim);
        if (!c.Dangling) std::ofstream(victim) << victimText;
        const std::string kept = c.Link + ".kept";
        fs::rename(c.Link, kept);
        fs::create_symlink(victim, c.Link);

        plat::HEVENTLOG log = plat::RegisterEventSource("Sim");
        ASSERT_NE(log, nullptr);
        const std::vector<std::string> strings{"refused"};
        plat::ReportEvent(log, plat::EVENTLOG_INFORMATION_TYPE, 0, 4096, {}, strings);
        size_t unwritten = 0;
        std::string failedFile;
        errno = 0;
        EXPECT_FALSE(plat::DeregisterEventSource(log, &unwritten, &failedFile));
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(unwritten, 1u);
        EXPECT_EQ(failedFile, c.Link);
        if (c.Dangling)
            EXPECT_FALSE(fs::exists(victim)) << "created through the link";
        else
            EXPECT_EQ(plat_test::ReadFile(victim), victimText);

        fs::remove(c.Link);
        fs::rename(kept, c.Link);
    }
    WriteAll("Sim", {"second"});
    std::vector<std::string> texts;
    EXPECT_EQ(CheckStoreLines(store, texts), "");
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

// The store on a small file system of its own that fills up and then gets room
// again. Needs root for the mount; runs in a child with a mount namespace of its
// own so that nothing of it is seen outside.
TEST_F(EventLogTest, AFullFileSystemLosesWholeRecordsOnlyAndWritingResumesWhenThereIsRoom) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string folder = FRoot + "/EventLog";
    fs::create_directories(folder);
    const auto run = [&] {
        const auto fail = [](const std::string& AWhat) {
            fprintf(stderr, "%s\n", AWhat.c_str());
            _exit(1);
        };
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=32k") != 0)
            fail(std::string("cannot mount a tmpfs: ") + strerror(errno));
        const std::string filler = folder + "/filler";
        std::ofstream(filler) << std::string(8192, 'x');

        size_t reported = 0, lost = 0;
        for (int pass = 0; pass < 20; ++pass) {
            std::vector<std::string> texts;
            for (int i = 0; i < 10; ++i) texts.push_back("m" + std::to_string(reported++) + std::string(200, '.'));
            int error = 0;
            const size_t unwritten = ReportCountingLosses(texts, &error);
            if (unwritten > texts.size()) fail("the close's result and count disagree");
            if (unwritten > 0 && error != ENOSPC) fail("a loss without ENOSPC: " + std::to_string(error));
            lost += unwritten;
        }
        std::vector<std::string> texts;
        std::string fault = CheckStoreLines(plat::EventLogStorePath("Application"), texts);
        if (!fault.empty()) fail("full: " + fault);
        if (lost == 0 || texts.empty()) fail("the file system never filled up");
        if (texts.size() + lost != reported) fail("records neither stored nor counted as lost");

        fs::remove(filler);
        const size_t before = texts.size();
        if (ReportCountingLosses({"after", "room"}) != 0) fail("writing did not resume");
        texts.clear();
        fault = CheckStoreLines(plat::EventLogStorePath("Application"), texts);
        if (!fault.empty()) fail("after room: " + fault);
        if (texts.size() != before + 2 || texts.back() != "room") fail("the resumed records are missing");
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Threads of this process and another process append to one channel at once:
// no line is torn, no number skipped or repeated, and each writer's records
// keep their order.
TEST_F(EventLogTest, ConcurrentWritersNeverInterleaveOrSkipNumbers) {
    constexpr int kThreads = 6, kBatches = 20, kPerBatch = 50;
    auto writer = [](const std::string& who) {
        for (int b = 0; b < kBatches; ++b) {
            std::vector<std::string> texts;
            for (int i = 0; i < kPerBatch; ++i) texts.push_back(who + ":" + std::to_string(b * kPerBatch + i));
            WriteAll("Sim", texts);
        }
    };
    fs::create_directories(FRoot + "/EventLog");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writer("process");
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(writer, "thread" + std::to_string(t));
    for (auto& t : threads) t.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto records = plat::ReadEventLog("Application");
    ASSERT_EQ(records.size(), size_t{kThreads + 1} * kBatches * kPerBatch);
    std::map<std::string, int> next;
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].RecordNumber, i + 1);
        const std::string& text = records[i].Strings.at(0);
        const size_t colon = text.find(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(std::stoi(text.substr(colon + 1)), next[text.substr(0, colon)]++) << text;
    }
}

TEST(RenderEventMessage, ReplacesInsertionsFromTheTable) {
    const std::optional<std::string> table = SmallMessageTable();
    std::vector<std::string> two{"C:", "host"};
    struct Case {
        uint32_t Id;
        std::vector<std::string> Strings;
        std::string Expected;
    };
    const Case cases[] = {
        {1, two, "Disk C: on host is 100% full\r\n"},
        {2, two, "%3 only\r\n"},                     // an insertion beyond the strings stays
        {0x40001001, {"%2 stays"}, "%2 stays\r\n"},  // inserted text is not expanded again
        {0x40001001, {""}, "\r\n"},
        {3, {"x"}, "The description for Event ID 3 from source Src cannot be found.\r\nx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::RenderEventMessage(table, c.Id, "Src", c.Strings), c.Expected) << c.Id;
    }
    EXPECT_EQ(plat::RenderEventMessage(std::nullopt, 1, "Src", {}),
              "The description for Event ID 1 from source Src cannot be found.");
}

}  // namespace

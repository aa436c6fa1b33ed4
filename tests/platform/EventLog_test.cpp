#include "platform/EventLog.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/Registry.h"
#include "tests/platform/SmallMessageTable.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a machine root of its own.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plinthar-eventlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FRoot = pattern;
    setenv("PLINTHAR_ROOT", FRoot.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PLINTHAR_ROOT");
    std::error_code ignored;
    fs::remove_all(FRoot, ignored);
  }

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

  std::string FRoot;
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
  EXPECT_EQ(keys, (std::vector<std::string>{"RecordNumber", "TimeGenerated", "TimeWritten", "Channel",
                                            "SourceName", "ComputerName", "EventType", "EventCategory",
                                            "EventID", "UserSid", "Strings", "Data", "Message"}));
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

TEST_F(EventLogTest, ChannelsThatCouldLeaveTheStoreFolderAreNeverUsed) {
  Register("..", "Sneaky");
  WriteAll("Sneaky", {"x"});
  EXPECT_EQ(plat::ReadEventLog("Application").size(), 1u);
  EXPECT_FALSE(fs::exists(FRoot + "/EventLog/...jsonl"));
  EXPECT_FALSE(fs::exists(FRoot + "/..jsonl"));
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

TEST_F(EventLogTest, StoreRemovedWhileOpenIsStartedAfresh) {
  WriteAll("Sim", {"a", "b"});
  fs::remove(plat::EventLogStorePath("Application"));
  WriteAll("Sim", {"c"});
  auto records = plat::ReadEventLog("Application");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].RecordNumber, 1u);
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
      {2, two, "%3 only\r\n"},                      // an insertion beyond the strings stays
      {0x40001001, {"%2 stays"}, "%2 stays\r\n"},   // inserted text is not expanded again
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

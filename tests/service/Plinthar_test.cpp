#include "service/Plinthar.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <thread>

#include "platform/EventLog.h"
#include "platform/Events.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/WaitPlan.h"

namespace {

using testsupport::kDebug;
using testsupport::kError;
using testsupport::kFatal;
using testsupport::kInfo;
using testsupport::Message;

class PlintharTest : public testsupport::ServiceTest {
protected:
    // A started writer that is stopped with a wait at the end of the test.
    TPlinthar& StartWriter(const std::string& AChannel, const std::string& ASource) {
        FWriters.push_back(std::make_unique<TPlinthar>(AChannel, ASource));
        EXPECT_TRUE(FWriters.back()->ThreadStart(false, plat::INFINITE));
        return *FWriters.back();
    }

    void TearDown() override {
        for (auto& writer : FWriters) writer->ThreadStop(true, plat::INFINITE);
        FWriters.clear();
        ServiceTest::TearDown();
    }

    std::vector<std::unique_ptr<TPlinthar>> FWriters;
};

TEST_F(PlintharTest, WritesAListInOrderUnderOneOpenOfTheSource) {
    TPlinthar& writer = StartWriter("Application", "Sim");
    TEventLogMessageList list;
    for (const char* text : {"first", "second", "third"}) list.Add(Message(text));
    writer.Write(list);

    auto records = WaitForRecords("Application", "Sim", 3);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_TRUE(Log().WaitFor(kDebug, "Attempt to Write 3 message(s) to Sim event source"));
    ASSERT_TRUE(Log().WaitFor(" DEBUG - [Application/Sim] Wrote 3 messages to Windows Event Log in "));
    EXPECT_EQ(Log().Count(kDebug, "Attempt to Write 3 message(s) to Sim event source"), 1);
    for (const std::string& line : Log().Lines()) {
        if (line.find("Wrote 3 messages") != std::string::npos) {
            // "... in 0.412  millisconds.": three decimals, two blanks.
            ASSERT_NE(line.find("  millisconds."), std::string::npos) << line;
            const size_t in = line.rfind(" in ");
            const std::string number = line.substr(in + 4, line.find("  millisconds.") - in - 4);
            EXPECT_EQ(number.size() - number.find('.'), 4u) << number;
        }
    }
}

TEST_F(PlintharTest, MapsEachFieldOfTheMessageToTheReport) {
    TPlinthar& writer = StartWriter("Application", "Sim");
    TEventLogMessage message = Message("", 16, 55, 0xC003100F);
    message.SetMsgClass("not written");
    writer.Write(message);
    writer.Write(Message("wide category", 4, 0x10037, 0x40001001));

    auto records = WaitForRecords("Application", "Sim", 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].EventType, 16);
    EXPECT_EQ(records[0].EventCategory, 55);
    EXPECT_EQ(records[0].EventID, 0xC003100Fu);
    EXPECT_EQ(records[0].Strings, std::vector<std::string>{""}) << "the text is the one insertion string";
    EXPECT_FALSE(records[0].UserSid.has_value());
    EXPECT_EQ(records[0].Data, "");
    EXPECT_EQ(records[1].EventCategory, 0x37) << "the category is cut to its low 16 bits";
}

TEST_F(PlintharTest, AnEmptyListWakesTheWriterForAPassOfNothing) {
    TPlinthar& writer = StartWriter("Application", "Sim");
    writer.Write(TEventLogMessageList());
    EXPECT_TRUE(Log().WaitFor(kDebug, "Attempt to Write 0 message(s) to Sim event source"));
    EXPECT_TRUE(Log().WaitFor("[Application/Sim] Wrote 0 messages to Windows Event Log in "));
    EXPECT_TRUE(RecordsOf("Application", "Sim").empty());
}

// Copies queued before the start were never signalled, so only the stop's last pass
// can write them: without it they would be freed with the writer.
TEST_F(PlintharTest, TheStopWritesEverythingQueuedBeforeItInALastPass) {
    auto writer = std::make_unique<TPlinthar>("Application", "Sim");
    TEventLogMessageList list;
    for (const char* text : {"first", "second", "third"}) list.Add(Message(text));
    writer->Write(list);  // no wake event yet
    ASSERT_TRUE(writer->ThreadStart(false, plat::INFINITE));
    ASSERT_TRUE(writer->ThreadStop(true, plat::INFINITE));
    EXPECT_EQ(Texts(RecordsOf("Application", "Sim")), (std::vector<std::string>{"first", "second", "third"}))
        << "written before the waited stop returns";
    // The logger writes on its own thread: wait for the line, then count it.
    ASSERT_TRUE(Log().WaitFor(kDebug, "Attempt to Write 3 message(s) to Sim event source"));
    EXPECT_EQ(Log().Count(kDebug, "Attempt to Write 3 message(s) to Sim event source"), 1);

    writer->Write(Message("after the stop"));  // queued, never signalled
    writer.reset();                            // frees that copy unwritten
    EXPECT_EQ(RecordsOf("Application", "Sim").size(), 3u);
}

TEST_F(PlintharTest, MessagesQueuedBeforeTheStartGoOutWithTheFirstWriteAfterIt) {
    auto& writer = *FWriters.emplace_back(std::make_unique<TPlinthar>("Application", "Sim"));
    writer.Write(Message("early"));
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    writer.Write(Message("late"));
    EXPECT_EQ(Texts(WaitForRecords("Application", "Sim", 2)), (std::vector<std::string>{"early", "late"}));
}

// Messages made for the writer are taken whole: into an empty queue, and behind what a
// queue already holds, in order either way, and counted against the bound.
TEST_F(PlintharTest, MessagesMadeForTheWriterAreQueuedWholeBehindWhatItHolds) {
    auto& writer =
        *FWriters.emplace_back(std::make_unique<TPlinthar>("Application", "Sim", TWriterLimits{4, 1 << 20, 1000}));
    const auto made = [](std::initializer_list<const char*> ATexts) {
        TQueuedMessages messages;
        for (const char* text : ATexts) messages.Add(Message(text));
        return messages;
    };
    TQueuedMessages first = made({"one", "two"});
    const size_t bytes = first.Bytes;
    EXPECT_EQ(bytes, TPlinthar::QueuedSize(Message("one")) + TPlinthar::QueuedSize(Message("two")));
    writer.Write(std::move(first));
    EXPECT_TRUE(first.Messages.empty());
    EXPECT_EQ(first.Bytes, 0u);
    writer.Write(made({"three"}));
    EXPECT_TRUE(writer.HasRoomFor(1, 0, nullptr));
    EXPECT_FALSE(writer.HasRoomFor(2, 0, nullptr)) << "the three queued count against the bound of four";

    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    writer.Write(made({"four"}));
    EXPECT_EQ(Texts(WaitForRecords("Application", "Sim", 4)),
              (std::vector<std::string>{"one", "two", "three", "four"}));
}

// A rotator or an operator put a file where the stores' folder was: the passes meanwhile
// keep their messages and try again after the pause, until the folder is back.
TEST_F(PlintharTest, APassWhoseSourceCannotBeOpenedKeepsItsMessagesUntilTheSourceOpens) {
    auto& writer =
        *FWriters.emplace_back(std::make_unique<TPlinthar>("Application", "Sim", TWriterLimits{100, 1 << 20, 50}));
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    writer.Write(Message("before"));
    WaitForRecords("Application", "Sim", 1);
    const std::string folder = FRoot + "/EventLog";
    std::filesystem::rename(folder, folder + ".moved");
    std::ofstream(folder) << "not a folder";

    writer.Write(Message("kept 1"));
    writer.Write(Message("kept 2"));
    ASSERT_TRUE(
        Log().WaitFor(kError, "[Application/Sim] Error Regisereing Event Source. Error Code: 20. Not a directory.", 2));
    EXPECT_TRUE(
        Log().WaitFor("messages were not written to Windows Event Log. Error Code: 20. Not a directory. "
                      "They stay queued and are tried again in 50 ms."));
    EXPECT_FALSE(writer.HasRoomFor(100, 0, nullptr)) << "the kept messages count against the bound";

    std::filesystem::remove(folder);
    std::filesystem::rename(folder + ".moved", folder);
    const auto records = WaitForRecords("Application", "Sim", 3);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"before", "kept 1", "kept 2"}));
}

// The stop's last pass gives up what it cannot store, and says so; a writer stopped for a
// reconfiguration keeps it instead, in order, for the next writer of its key.
TEST_F(PlintharTest, AtItsStopAWriterGivesUpWhatItCannotStoreUnlessItKeepsItsQueue) {
    const std::string folder = FRoot + "/EventLog";
    std::filesystem::create_directories(FRoot);
    std::ofstream(folder) << "not a folder";
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "given up");
        Log().Clear();
        TPlinthar writer("Application", "Sim", TWriterLimits{100, 1 << 20, 50});
        ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
        TEventLogMessageList list;
        for (const char* text : {"one", "two", "three"}) list.Add(Message(text));
        writer.Write(list);
        ASSERT_TRUE(Log().WaitFor("3 of 3 messages were not written"));
        if (keep) writer.KeepQueueAtStop();
        ASSERT_TRUE(writer.ThreadStop(true, plat::INFINITE));
        TQueuedMessages left = writer.TakeQueued();
        const std::string givenUp =
            "[Application/Sim] 3 of 3 messages were not written to Windows Event Log. "
            "Error Code: 20. Not a directory.";
        if (!keep) {
            EXPECT_TRUE(left.Messages.empty());
            EXPECT_TRUE(Log().WaitFor(kError, givenUp));
            continue;
        }
        ASSERT_EQ(left.Messages.size(), 3u);
        EXPECT_EQ(left.Messages[2].LogMessage(), "three");
        EXPECT_EQ(left.Bytes, TPlinthar::QueuedSize(list));
        EXPECT_TRUE(writer.HasRoomFor(100, 0, nullptr)) << "taken messages leave the bound";
        EXPECT_EQ(Log().Count(kError, givenUp), 0);

        std::filesystem::remove(folder);
        TPlinthar& next = StartWriter("Application", "Sim");
        next.Write(std::move(left));
        EXPECT_EQ(Texts(WaitForRecords("Application", "Sim", 3)), (std::vector<std::string>{"one", "two", "three"}));
    }
}

TEST_F(PlintharTest, RecordsTheStoreRefusesStayQueuedAndAreWrittenInOrderOnceThereIsRoom) {
    FWriters.push_back(std::make_unique<TPlinthar>("Application", "Sim", TWriterLimits{100, 1 << 20, 50}));
    TPlinthar& writer = *FWriters.back();
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    writer.Write(Message("before"));
    WaitForRecords("Application", "Sim", 1);
    {
        plat_test::FileSizeLimit noRoom(std::filesystem::file_size(plat::EventLogStorePath("Application")));
        TEventLogMessageList list;
        for (const char* text : {"refused 1", "refused 2", "refused 3"}) list.Add(Message(text));
        writer.Write(list);
        // Tried again after each pause, not at once: the retries stay few.
        ASSERT_TRUE(Log().WaitFor(kError,
                                  "[Application/Sim] 3 of 3 messages were not written to Windows Event "
                                  "Log. Error Code: 27. File too large. They stay queued and are tried "
                                  "again in 50 ms.",
                                  2));
        writer.Write(Message("after"));
        EXPECT_FALSE(writer.HasRoomFor(100, 0, nullptr)) << "the refused records still count against the bound";
    }
    const auto records = WaitForRecords("Application", "Sim", 5);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"before", "refused 1", "refused 2", "refused 3", "after"}));
    EXPECT_EQ(records.back().RecordNumber, 5u);
    // The count drops right after the close that stored them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!writer.HasRoomFor(100, 0, nullptr) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(writer.HasRoomFor(100, 0, nullptr)) << "written records leave the bound";
}

// A writer whose report of one text throws while the record is being built, as memory
// running out would, until it is told to stop: the injected failure of a pass.
class ThrowingWriter : public TPlinthar {
public:
    ThrowingWriter(std::string AText)
        : TPlinthar("Application", "Sim", TWriterLimits{100, 1 << 20, 50}), FText(std::move(AText)) {}
    ~ThrowingWriter() override { ThreadStop(true, plat::INFINITE); }
    std::atomic<bool> Throws{true};

protected:
    bool ReportMessage(plat::HEVENTLOG AEventLog, const TEventLogMessage& AMessage) override {
        if (!Throws || AMessage.LogMessage() != FText) return TPlinthar::ReportMessage(AEventLog, AMessage);
        // Data no string can hold: the record's reserve throws after its first members are
        // built, and nothing is read through the view.
        const std::string_view tooLong(FText.data(), std::string().max_size());
        const std::vector<std::string> strings{FText};
        return plat::ReportEvent(AEventLog, 4, 0, AMessage.MessageID(), {}, strings, tooLong);
    }

private:
    const std::string FText;
};

// A pass that meets an exception keeps what it had not stored, in order, and tries it again
// after the pause, as a refused store's records are kept: the messages reported whole before
// the throw are stored, nothing of the one that threw is, and the numbers have no gap.
TEST_F(PlintharTest, APassThatMeetsAnExceptionKeepsWhatItDidNotStoreInOrder) {
    ThrowingWriter writer("boom");
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    TEventLogMessageList list;
    for (const char* text : {"one", "two", "boom", "four"}) list.Add(Message(text));
    writer.Write(list);

    // Tried again after the pause, the two kept in front, while it throws.
    const std::string kept =
        " messages were not written to Windows Event Log. The pass met an exception: "
        "basic_string::_M_create. They stay queued and are tried again in 50 ms.";
    ASSERT_TRUE(Log().WaitFor(kError, "[Application/Sim] 2 of 4" + kept)) << testing::PrintToString(Log().Lines());
    ASSERT_TRUE(Log().WaitFor(kError, "[Application/Sim] 2 of 2" + kept, 2));
    EXPECT_TRUE(Log().WaitFor(kFatal, "[Application/Sim] Exception In Event Writing: basic_string::_M_create"));
    EXPECT_EQ(Texts(RecordsOf("Application", "Sim")), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(writer.HasRoomFor(99, 0, nullptr)) << "the two kept still count against the bound";
    writer.Write(Message("five"));

    writer.Throws = false;
    const auto records = WaitForRecords("Application", "Sim", 5);
    EXPECT_EQ(Texts(records), (std::vector<std::string>{"one", "two", "boom", "four", "five"}));
    std::ifstream store(plat::EventLogStorePath("Application"));
    uint32_t expected = 0;
    for (std::string line; std::getline(store, line);) {
        const auto record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << "a part of a record: " << line;
        EXPECT_EQ(record["RecordNumber"], ++expected);
    }
    EXPECT_EQ(expected, 5u);
}

// A writer whose waits go by a plan, and the limits that give it the retry pause AMSec.
using PlannedWaitsWriter = testsupport::TPlannedWaits<TPlinthar>;
TWriterLimits RetryPause(uint32_t AMSec) { return TWriterLimits{100, 1 << 20, AMSec}; }

// A wait that fails is followed by the retry pause, never by another wait at once, and what is
// queued is written after the pause as though the writer had been woken. The failure is logged
// once for a run of failed waits, and again for one after a wait that worked.
TEST_F(PlintharTest, AFailedWaitIsLoggedOncePausedAndTheQueueStillWritten) {
    PlannedWaitsWriter writer("FF.F", false, "Application", "Sim", RetryPause(250));
    writer.Write(Message("queued before the start"));  // no wake event: only a pass of its own finds it
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    ASSERT_TRUE(writer.Plan.WaitUntilSeen("FPFPW")) << writer.Plan.Seen();
    EXPECT_EQ(Texts(WaitForRecords("Application", "Sim", 1)), std::vector<std::string>{"queued before the start"});

    writer.Write(Message("woken"));
    ASSERT_TRUE(writer.Plan.WaitUntilSeen("FPFPWFPW")) << writer.Plan.Seen();
    EXPECT_EQ(writer.Plan.Pauses(), (std::vector<uint32_t>{250, 250, 250}));
    EXPECT_EQ(Texts(WaitForRecords("Application", "Sim", 2)),
              (std::vector<std::string>{"queued before the start", "woken"}));
    ASSERT_TRUE(writer.ThreadStop(true, plat::INFINITE));
    EXPECT_EQ(
        Log().Count(kError, "Wait failed with error 9 for writer thread for Application/Sim: Bad file descriptor"), 2)
        << testing::PrintToString(Log().Lines());
}

// The pause after a failed wait is a wait on the stop: a stop ends it, and the stop's last pass
// writes what came meanwhile.
TEST_F(PlintharTest, AStopEndsThePauseAfterAFailedWait) {
    PlannedWaitsWriter writer("F", true, "Application", "Sim", RetryPause(600'000));
    ASSERT_TRUE(writer.ThreadStart(false, plat::INFINITE));
    ASSERT_TRUE(writer.Plan.WaitUntilSeen("FP")) << writer.Plan.Seen();
    writer.Write(Message("during the pause"));
    ASSERT_TRUE(writer.ThreadStop(true, plat::INFINITE));
    EXPECT_EQ(writer.Plan.Seen(), "FP");
    EXPECT_EQ(Texts(RecordsOf("Application", "Sim")), std::vector<std::string>{"during the pause"});
}

TEST_F(PlintharTest, TheQueueIsBoundedInMessagesAndBytesButAnEmptyOneTakesAnything) {
    // Not started, so nothing leaves the queue.
    TPlinthar writer("Application", "Sim", TWriterLimits{3, 1000, 1000});
    const TEventLogMessage small = Message("x");
    const size_t size = TPlinthar::QueuedSize(small);
    EXPECT_TRUE(writer.HasRoomFor(50, 100000, nullptr)) << "an empty queue takes a set above both bounds";
    writer.Write(small);
    struct Case {
        size_t Messages;
        size_t Bytes;
        bool Fits;
    };
    for (const Case& c :
         {Case{2, 2 * size, true}, Case{3, 3 * size, false}, Case{1, 1000 - size, true}, Case{1, 1001 - size, false}}) {
        std::shared_ptr<plat::ManualResetEvent> roomFreed;
        EXPECT_EQ(writer.HasRoomFor(c.Messages, c.Bytes, &roomFreed), c.Fits) << c.Messages << " / " << c.Bytes;
        EXPECT_EQ(roomFreed != nullptr, !c.Fits);
    }
}

// Resident bytes of this process.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// One big message is as big a pass as many small ones: what it freed goes back to the
// system once it is written, not at the end of the service.
TEST_F(PlintharTest, MemoryOfABigPassGoesBackToTheSystemAlsoForOneMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory themselves";
#endif
    TPlinthar& writer = StartWriter("Application", "Sim");
    // A big block freed before makes the allocator keep the next big ones in its arenas.
    void* volatile block = malloc(size_t{30} << 20);
    free(block);
    const size_t before = ResidentBytes();
    {
        TEventLogMessageList list;
        list.Add(Message(std::string(size_t{24} << 20, 'x')));
        writer.Write(std::move(list));
    }
    ASSERT_TRUE(Log().WaitFor("[Application/Sim] Wrote 1 messages to Windows Event Log in "));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ResidentBytes() > before + (size_t{8} << 20) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LE(ResidentBytes(), before + (size_t{8} << 20)) << "resident before: " << before;
}

TEST_F(PlintharTest, NamesAreTheOnesItWasMadeWith) {
    TPlinthar writer("Security", "Guard");
    EXPECT_EQ(writer.ChannelName(), "Security");
    EXPECT_EQ(writer.EventSourceName(), "Guard");
}

// Producers on many threads hand messages to several writers at once, singly and
// as lists (copied or handed over): every message is written exactly once, each producer's messages keep
// their order per writer, and the record numbers have no gaps.
TEST_F(PlintharTest, EveryMessageOfManyProducersIsWrittenOnceAndInOrder) {
    constexpr int kProducers = 8, kMessages = 400;
    RegisterSource("Security", "Guard");
    std::vector<TPlinthar*> writers{&StartWriter("Application", "Sim"), &StartWriter("Application", "Other"),
                                    &StartWriter("Security", "Guard")};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kMessages;) {
                TPlinthar& writer = *writers[static_cast<size_t>((p + i) % 3)];
                if (i % 5 == 0 && i + 3 <= kMessages) {
                    TEventLogMessageList list;
                    for (int k = 0; k < 3; ++k, ++i)
                        list.Add(Message("p" + std::to_string(p) + ":" + std::to_string(i)));
                    // Half the producers hand their lists over, half keep them.
                    if (p % 2 == 0)
                        writer.Write(std::move(list));
                    else
                        writer.Write(list);
                } else {
                    writer.Write(Message("p" + std::to_string(p) + ":" + std::to_string(i)));
                    ++i;
                }
            }
        });
    }
    for (auto& producer : producers) producer.join();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<plat::EventLogRecord> application, security;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        application = plat::ReadEventLog("Application");
        security = plat::ReadEventLog("Security");
    } while (application.size() + security.size() < size_t{kProducers} * kMessages &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(application.size() + security.size(), size_t{kProducers} * kMessages);

    std::map<std::string, int> seen;
    for (const auto* channel : {&application, &security}) {
        std::map<std::pair<std::string, std::string>, int> last;  // (source, producer) -> last index
        for (size_t n = 0; n < channel->size(); ++n) {
            const auto& record = (*channel)[n];
            ASSERT_EQ(record.RecordNumber, n + 1) << "no record number skipped";
            const std::string& text = record.Strings.at(0);
            ++seen[text];
            const std::string producer = text.substr(0, text.find(':'));
            const int index = std::stoi(text.substr(text.find(':') + 1));
            auto key = std::make_pair(record.SourceName, producer);
            auto previous = last.find(key);
            if (previous != last.end()) {
                EXPECT_LT(previous->second, index) << text << " out of order at " << record.SourceName;
            }
            last[key] = index;
        }
    }
    EXPECT_EQ(seen.size(), size_t{kProducers} * kMessages);
    for (const auto& [text, times] : seen) {
        EXPECT_EQ(times, 1) << text;
    }
    EXPECT_EQ(security.front().Channel, "Security");
}

}  // namespace

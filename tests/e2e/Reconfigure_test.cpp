// PUT /config from outside: configurations the service could not run or read back are
// refused, a reconfiguration that does not come up goes back to the running one, and a
// burst of PUTs restarts the service once per pause instead of once per answer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "support/FileText.h"
#include "support/ServiceProcess.h"
#include "support/StoreLines.h"

using namespace e2e;
using nlohmann::json;

namespace {

json SourcesJson(const std::vector<Source>& ASources) {
    json sources = json::array();
    for (const Source& s : ASources) sources.push_back({{"channelName", s.Channel}, {"eventSourceName", s.Name}});
    return sources;
}

std::vector<Source> ManySources(int ACount) {
    std::vector<Source> sources;
    for (int i = 0; i < ACount; ++i) sources.push_back({"Application", "Many" + std::to_string(i)});
    return sources;
}

class ReconfigureTest : public ::testing::Test {
protected:
    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();
    const Source Kept{"Application", "Kept"};

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    void StartWith(const std::vector<Source>& ASources) {
        Service.WriteConfig(Port, ASources, 4);
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    }

    // The running configuration with other event sources, in the system's pure-ASCII JSON
    // (bodies are read in Windows-1252).
    std::string ConfigWith(const json& ASources, const json& AChanges = json::object()) {
        json config = json::parse(Http("GET", Url("/config")).Body);
        config["eventSources"] = ASources;
        config.update(AChanges);
        return config.dump(-1, ' ', true);
    }

    std::string FileText() const { return testsupport::FileText(Service.ConfigFile()); }

    bool Registered(const Source& ASource) {
        setenv("PLINTHAR_ROOT", Service.Root().c_str(), 1);
        const bool registered =
            plat::RegKeyExists(plat::RegHive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\" +
                                                                ASource.Channel + "\\" + ASource.Name);
        unsetenv("PLINTHAR_ROOT");
        return registered;
    }

    // A message to the source, answered 200 and stored. Only the store's lines that hold the
    // text are parsed, so that a look at a store of thousands of records stays cheap.
    void ExpectWritten(const Source& ASource, const std::string& AText) {
        const json set = json::array({{{"logMessage", AText}, {"sendTo", {ASource.Channel + "/" + ASource.Name}}}});
        const HttpAnswer answer = Http("POST", Url("/messageset"), set.dump());
        ASSERT_EQ(answer.Status, 200) << answer.Reason;
        EXPECT_TRUE(Eventually([&] {
            for (const std::string& line : testsupport::CompleteLines(Service.StoreFile(ASource.Channel)))
                if (line.find(AText) != std::string::npos && json::parse(line)["Strings"][0] == AText) return true;
            return false;
        })) << Service.LogText();
    }
};

// Each body is refused with 500 before anything is saved: the file and the service stay
// as they were, and the service starts again from that file.
TEST_F(ReconfigureTest, PutConfigRefusesWhatTheServiceCouldNotRunOrReadBack) {
    StartWith({Kept});
    const std::string before = FileText();
    const json kept = SourcesJson({Kept});
    const std::pair<std::string, std::string> cases[] = {
        // Both would be saved as "A" and then fail as duplicates.
        {ConfigWith(json::parse(R"([{"channelName":"Application","eventSourceName":"A\u0000B"},)"
                                R"( {"channelName":"Application","eventSourceName":"A\u0000C"}])")),
         "cannot name a registry key"},
        {ConfigWith(json::parse(R"([{"channelName":"App\u0000X","eventSourceName":"Sim"}])")),
         "cannot name a registry key"},
        {ConfigWith(json::parse(R"([{"channelName":"Application","eventSourceName":"Back\\slash"}])")),
         "cannot name a registry key"},
        {ConfigWith(json::parse(R"([{"channelName":"Application","eventSourceName":"  "}])")),
         "cannot name a registry key"},
        {ConfigWith(json::parse(R"([{"channelName":"Application","eventSourceName":"Odd\uFFFE"}])")),
         "EventSourceName holds U+FFFE"},
        {ConfigWith(kept, {{"userName", "u\xEF\xBF\xBF"}}), "UserName holds U+FFFF"},
        {ConfigWith(kept, {{"certFile", std::string(11 * 1024 * 1024, 'c')}}), "CertFile is 11534336 bytes long"},
        {ConfigWith(SourcesJson(ManySources(1001))), "1001 event sources are configured"},
    };
    for (const auto& [body, reason] : cases) {
        const HttpAnswer answer = Http("PUT", Url("/config"), body);
        EXPECT_EQ(answer.Status, 500) << reason;
        EXPECT_NE(answer.Reason.find(reason), std::string::npos) << answer.Reason;
        EXPECT_EQ(FileText(), before) << reason;
    }
    EXPECT_EQ(json::parse(Http("GET", Url("/config")).Body)["eventSources"], kept);
    EXPECT_EQ(CountOf(Service.LogText(), "Shutting down for reconfigure"), 0u);

    ASSERT_EQ(Service.Stop(), 0);
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    ExpectWritten(Kept, "after the refusals");
}

// A file that names a source no registry key can hold fails the start, as two sources
// with one writer key do, and registers nothing.
TEST_F(ReconfigureTest, AFileWithANameNoRegistryKeyHoldsFailsTheStart) {
    Service.WriteConfig(Port, {Kept, {"Application", "Back\\slash"}});
    Service.Start();
    EXPECT_EQ(Service.WaitForExit(), 1);
    EXPECT_NE(Service.OutputText().find("Event source name Back\\slash cannot name a registry key"), std::string::npos)
        << Service.OutputText();
    EXPECT_FALSE(Registered(Kept));
    EXPECT_FALSE(Registered({"Application", "Back"}));
}

// With the soft limit of 1,024 descriptors most systems give, 300 writers would not fit;
// the service takes the hard limit at start.
TEST_F(ReconfigureTest, ThreeHundredSourcesRunUnderTheCommonSoftLimit) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 4096) GTEST_SKIP() << "the hard limit of " << own.rlim_max << " leaves no room above 1,024";
    const rlimit common{1024, own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &common), 0);
    Service.WriteConfig(Port, {Kept}, 4);
    Service.Start();  // inherits the soft limit
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();

    std::vector<Source> sources = ManySources(299);
    sources.push_back(Kept);
    ASSERT_EQ(Http("PUT", Url("/config"), ConfigWith(SourcesJson(sources))).Status, 200);
    ASSERT_TRUE(Eventually([&] { return CountOf(Service.LogText(), "Starting up for reconfigure") == 1; }));
    // Registering 300 sources rewrites the registry 300 times: about 1.5 s in a plain build,
    // 50 s under ThreadSanitizer alone and more beside the other tests.
    ASSERT_TRUE(Service.WaitForPort(Port, std::chrono::seconds(300))) << Service.LogText();
    ExpectWritten({"Application", "Many298"}, "to the last writer");
    EXPECT_GT(Service.OpenFileCount(), 1024u);
    const std::string log = Service.LogText();
    EXPECT_EQ(log.find("could not start"), std::string::npos) << log;
    // The stop removes the 300 registrations one by one again.
    EXPECT_EQ(Service.Stop(std::chrono::seconds(300)), 0);
}

// Under a hard limit that 100 writers exceed, the reconfiguration answers 200, fails to
// start, and the service goes back to the configuration it ran with, file included.
TEST_F(ReconfigureTest, AReconfigurationThatRunsOutOfDescriptorsGoesBackAndKeepsServing) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks need descriptors of their own to read memory (a pipe), and
    // without any they take the program's own exceptions for broken objects.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    StartWith({Kept});
    ASSERT_TRUE(Service.LimitOpenFiles(Service.OpenFileCount() + 40));

    ASSERT_EQ(Http("PUT", Url("/config"), ConfigWith(SourcesJson(ManySources(100)))).Status, 200);
    ASSERT_TRUE(Eventually([&] {
        return Service.LogText().find("going back to the one the service ran with") != std::string::npos;
    })) << Service.LogText();
    ASSERT_TRUE(Eventually([&] { return Http("GET", Url("/config")).Status == 200; })) << Service.LogText();

    EXPECT_EQ(json::parse(Http("GET", Url("/config")).Body)["eventSources"], SourcesJson({Kept}));
    const std::string file = FileText();  // written anew, so compared by what it holds
    EXPECT_NE(file.find("EventSourceName=\"Kept\""), std::string::npos) << file;
    EXPECT_EQ(file.find("Many"), std::string::npos) << file;
    EXPECT_TRUE(Registered(Kept));
    EXPECT_FALSE(Registered({"Application", "Many0"}));
    ExpectWritten(Kept, "after going back");
    const std::string log = Service.LogText();
    EXPECT_NE(log.find("Too many open files"), std::string::npos) << log;
    EXPECT_EQ(Service.Stop(), 0);
}

// Clients racing PUTs: every answer posted a restart before, and the queued restarts kept
// the REST interface down long after the burst. Now requests that come while one is
// pending fold into it, and the last configuration saved is the one that runs.
TEST_F(ReconfigureTest, ABurstOfPutsRestartsTheServiceFewerTimesThanItAnswers) {
    StartWith({Kept});
    const Source last{"System", "Last"};
    const std::string body = ConfigWith(SourcesJson({Kept}));
    const std::string lastBody = ConfigWith(SourcesJson({last}));
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&] {
            while (answered < 100) {
                if (Http("PUT", Url("/config"), body).Status == 200) ++answered;
            }
        });
    }
    for (auto& client : clients) client.join();

    ASSERT_TRUE(Eventually([&] { return Http("PUT", Url("/config"), lastBody).Status == 200; }));
    const size_t answers = static_cast<size_t>(answered) + 1;
    ASSERT_TRUE(Eventually([&] { return Registered(last) && !Registered(Kept); })) << Service.LogText();
    // Settled: no restart is queued any more.
    size_t restarts = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            const size_t now = CountOf(Service.LogText(), "Starting up for reconfigure");
            const bool settled = now == restarts && Service.WaitForPort(Port, std::chrono::seconds(1));
            restarts = now;
            if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return settled;
        },
        std::chrono::seconds(120)));
    EXPECT_LT(restarts, answers);
    ExpectWritten(last, "after the burst");
    EXPECT_EQ(Service.Stop(), 0);
}

// The store refuses records (a full file system, here a file size limit at the store's size):
// a reconfiguration that only changes the log level and drops one source hands what the
// kept source's writer could not store to its next writer, which stores it, in order, once
// there is room; what the dropped source held is given up and logged.
TEST_F(ReconfigureTest, AReconfigurationOnAFullDiskCarriesTheQueuesOverToTheNextWriters) {
    const Source gone{"Application", "Gone"};
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // the program inherits it: EFBIG, not death
    StartWith({Kept, gone});
    std::signal(SIGXFSZ, savedSignal);
    const auto set = [](const Source& ASource, const std::string& APrefix, int ACount, size_t APadding = 0) {
        json messages = json::array();
        for (int i = 0; i < ACount; ++i)
            messages.push_back({{"logMessage", APrefix + std::to_string(i) + std::string(APadding, '.')},
                                {"sendTo", {ASource.Channel + "/" + ASource.Name}}});
        return messages.dump();
    };
    // A store much larger than the log (about 150 KB to some 10 KB), so that the limit stops the
    // store alone; made of few long records, and read by counting its lines, since parsing
    // records is what a look at the store costs, most of all under a sanitizer.
    constexpr size_t fills = 200;
    const std::string store = Service.StoreFile("Application");
    ASSERT_EQ(Http("POST", Url("/messageset"), set(Kept, "fill", static_cast<int>(fills), 500)).Status, 200);
    ASSERT_TRUE(Eventually([&] { return testsupport::CompleteLineCount(store) >= fills; }));
    ASSERT_EQ(testsupport::CompleteLineCount(store), fills);
    const rlimit full{std::filesystem::file_size(store), RLIM_INFINITY};
    ASSERT_EQ(::prlimit(Service.Pid(), RLIMIT_FSIZE, &full, nullptr), 0);

    ASSERT_EQ(Http("POST", Url("/messageset"), set(Kept, "kept", 1000)).Status, 200);
    ASSERT_EQ(Http("POST", Url("/messageset"), set(gone, "gone", 10)).Status, 200);
    ASSERT_TRUE(Eventually([&] {
        const std::string log = Service.LogText();
        return log.find("[Application/Kept] 1000 of 1000 messages were not written") != std::string::npos &&
               log.find("[Application/Gone] 10 of 10 messages were not written") != std::string::npos;
    })) << Service.LogText();

    ASSERT_EQ(Http("PUT", Url("/config"), ConfigWith(SourcesJson({Kept}), {{"logLevel", 5}})).Status, 200);
    ASSERT_TRUE(Eventually([&] { return CountOf(Service.LogText(), "Starting up for reconfigure") == 1; }));
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    EXPECT_EQ(testsupport::CompleteLineCount(store), fills) << "stored while the disk was full";

    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(Service.Pid(), RLIMIT_FSIZE, &room, nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return testsupport::CompleteLineCount(store) >= fills + 1000; }));
    const std::vector<std::string> records = testsupport::CompleteLines(store);
    ASSERT_EQ(records.size(), fills + 1000) << Service.LogText();
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(json::parse(records[fills + i])["Strings"][0], "kept" + std::to_string(i));
    ExpectWritten(Kept, "after the reconfiguration");
    EXPECT_NE(Service.LogText().find("[Application/Gone] 10 messages were not written to Windows Event Log: the event "
                                     "source is no longer configured."),
              std::string::npos)
        << Service.LogText();
    EXPECT_EQ(Service.Stop(), 0);
}

// Sets for a source configured before and after, sent while PUTs restart the writers: none
// is refused as if its source did not exist; a set either went (200) or may be sent again
// (503, or a connection the restart closed).
TEST_F(ReconfigureTest, SetsSentDuringReconfigurationsAreNeverAnsweredNoWriter) {
    StartWith({Kept});
    const std::string body = ConfigWith(SourcesJson({Kept}));
    const json set = json::array({{{"logMessage", "during"}, {"sendTo", {"Application/Kept"}}}});
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::mutex lock;
    std::vector<std::string> refused;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            while (!stop) {
                const HttpAnswer answer = Http("POST", Url("/messageset"), set.dump());
                if (answer.Status == 200) ++written;
                if (answer.Status != 200 && answer.Status != 503 && answer.Status != 0) {
                    std::lock_guard guard(lock);
                    refused.push_back(std::to_string(answer.Status) + " " + answer.Reason);
                }
            }
        });
    }
    for (int round = 0; round < 12; ++round) {
        Eventually([&] { return Http("PUT", Url("/config"), body).Status == 200; });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    stop = true;
    for (auto& client : clients) client.join();
    EXPECT_GT(CountOf(Service.LogText(), "Starting up for reconfigure"), 3u);
    EXPECT_GT(written.load(), 0);
    EXPECT_TRUE(refused.empty()) << refused.size() << " sets refused, e.g. " << refused.front();

    // A key the configuration does not name is still refused at once.
    const json unknown = json::array({{{"logMessage", "x"}, {"sendTo", {"Application/Unknown"}}}});
    ASSERT_TRUE(Service.WaitForPort(Port));
    const HttpAnswer answer = Http("POST", Url("/messageset"), unknown.dump());
    EXPECT_EQ(answer.Status, 500);
    EXPECT_NE(answer.Reason.find("No writer for event source Application/Unknown"), std::string::npos) << answer.Reason;
    EXPECT_EQ(Service.Stop(), 0);
}

}  // namespace

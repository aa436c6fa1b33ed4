// The service program run as operators run it: started with its own machine root, driven
// over HTTP, stopped with SIGTERM, and judged by its event-log stores, its registry and
// its log file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/CryptoAPI.h"
#include "core/JsonText.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "support/FileText.h"
#include "support/ServiceProcess.h"

using namespace e2e;
using nlohmann::json;

namespace {

const std::string kEventlogKey = "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\";

nlohmann::ordered_json Message(const std::string& AText, const std::vector<std::string>& ASendTo) {
    return {{"msgClass", "e2e"}, {"eventLogMessageType", 4}, {"category", 0},
            {"messageId", 4096}, {"logMessage", AText},      {"sendTo", ASendTo}};
}

// A batch that sends one message every AInterval milliseconds until it is stopped.
json PacedBatch(const std::string& AName, const std::vector<Source>& ASources, int AInterval) {
    json sources = json::array();
    for (const Source& s : ASources) sources.push_back({{"channelName", s.Channel}, {"eventSourceName", s.Name}});
    const json schedule = {{"repeat", false},
                           {"repeatinterval", 0},
                           {"repeatintervalunit", 0},
                           {"repeatcount", 0},
                           {"randomrepeatinterval", false},
                           {"messageinterval", AInterval},
                           {"randommessageinterval", false},
                           {"randommessageorder", false}};
    return {{"settings", {{"batchname", AName}, {"schedule", schedule}, {"eventsources", sources}, {"sendpattern", 0}}},
            {"messages", json::array({Message("paced", {})})}};
}

class ServiceTest : public ::testing::Test {
protected:
    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    void StartWith(const std::vector<Source>& ASources) {
        Service.WriteConfig(Port, ASources);
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    }

    // Reads the service's registry through the same machine root.
    bool Registered(const Source& ASource) {
        setenv("PLINTHAR_ROOT", Service.Root().c_str(), 1);
        const bool registered =
            plat::RegKeyExists(plat::RegHive::LocalMachine, kEventlogKey + ASource.Channel + "\\" + ASource.Name);
        unsetenv("PLINTHAR_ROOT");
        return registered;
    }
};

TEST_F(ServiceTest, AMessageSetReachesEveryChannelWithRenderedDescriptions) {
    StartWith({{"Application", "SimA"}, {"System", "SimB"}});
    EXPECT_TRUE(Registered({"Application", "SimA"}));
    EXPECT_TRUE(Registered({"System", "SimB"}));

    // The system's own JSON text is pure ASCII (\u escapes); raw bytes that are no UTF-8 are
    // read in Windows-1252 and arrive as its characters.
    const nlohmann::ordered_json set = nlohmann::ordered_json::array(
        {Message("first", {"Application/SimA"}), Message("second", {"Application/SimA", "System/SimB"}),
         Message("caf\xC3\xA9 \xE2\x82\xAC", {"System/SimB"})});
    const HttpAnswer answer = Http("POST", Url("/MessageSet"), WriteJsonText(set));
    ASSERT_EQ(answer.Status, 200) << answer.Reason;
    const std::string ansi = R"([{"logMessage":"na)"
                             "\xEFve \x80"
                             R"(","sendTo":["System\/SimB"]}])";
    ASSERT_EQ(Http("POST", Url("/MessageSet"), ansi).Status, 200);

    const auto application = Service.WaitForRecords("Application", 2);
    ASSERT_EQ(application.size(), 2u);
    EXPECT_EQ(application[0]["SourceName"], "SimA");
    EXPECT_EQ(application[0]["Message"], "first\r\n");
    EXPECT_EQ(application[1]["Message"], "second\r\n");
    EXPECT_EQ(application[1]["RecordNumber"], 2);

    const auto system = Service.WaitForRecords("System", 3);
    ASSERT_EQ(system.size(), 3u);
    EXPECT_EQ(system[0]["Message"], "second\r\n");
    EXPECT_EQ(system[1]["Message"], "caf\xC3\xA9 \xE2\x82\xAC\r\n");
    EXPECT_EQ(system[2]["Message"], "na\xC3\xAFve \xE2\x82\xAC\r\n");

    EXPECT_EQ(Service.Stop(), 0);
}

// What jq, Python's json.dumps(..., ensure_ascii=False) and every other Linux client send:
// UTF-8 as it is, no charset named. Each text arrives as it was sent, in the stores, the
// configuration and its registry keys, and the batch names that DELETE stops.
TEST_F(ServiceTest, Utf8BodiesKeepTheirText) {
    const std::string grusse =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    const Source kept{"Application", "SimA"};
    StartWith({kept});
    const json set = json::array({Message(grusse, {"Application/SimA"})});
    ASSERT_EQ(set.dump().find("\\u"), std::string::npos);  // sent as raw UTF-8
    ASSERT_EQ(Http("POST", Url("/messageset"), set.dump()).Status, 200);
    ASSERT_EQ(Http("POST", Url("/messageset"), "\xEF\xBB\xBF" + set.dump()).Status, 200);  // with a byte-order mark
    const auto records = Service.WaitForRecords("Application", 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["Message"], grusse + "\r\n");
    EXPECT_EQ(records[1]["Message"], grusse + "\r\n");

    const std::string cafe = "Caf\xC3\xA9 2";
    ASSERT_EQ(Http("PUT", Url("/batch"), PacedBatch(cafe, {kept}, 20).dump()).Status, 200);
    EXPECT_EQ(json::parse(Http("GET", Url("/batch")).Body)[0]["batchname"], cafe);
    ASSERT_EQ(Http("DELETE", Url("/batch/Caf%C3%A9%202")).Status, 200);
    EXPECT_TRUE(json::parse(Http("GET", Url("/batch")).Body).empty());

    const Source grosse{"Anwendung",
                        "Gr\xC3\xB6\xC3\x9F"
                        "e"};
    json config = json::parse(Http("GET", Url("/config")).Body);
    config["eventSources"] = json::array({{{"channelName", grosse.Channel}, {"eventSourceName", grosse.Name}}});
    ASSERT_EQ(Http("PUT", Url("/config"), config.dump()).Status, 200);
    ASSERT_TRUE(Eventually([&] { return Registered(grosse); })) << Service.LogText();
    EXPECT_FALSE(Registered({"Anwendung",
                             "Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8"
                             "e"}));
    EXPECT_EQ(Service.Stop(), 0);
}

TEST_F(ServiceTest, AMessageSetWithAnUnknownWriterFailsAndWritesNothing) {
    StartWith({{"Application", "SimA"}});
    // One message to a known and an unknown key, one to the known key alone.
    const json set =
        json::array({Message("both", {"Application/SimA", "Zzz/None"}), Message("one", {"Application/SimA"})});
    const HttpAnswer answer = Http("POST", Url("/messageset"), set.dump());
    EXPECT_EQ(answer.Status, 500);
    EXPECT_NE(answer.Reason.find("Zzz/None"), std::string::npos) << answer.Reason;
    // A client that sends the set again, mended, writes every message once.
    ASSERT_EQ(Http("POST", Url("/messageset"), json::array({Message("again", {"Application/SimA"})}).dump()).Status,
              200);
    const auto records = Service.WaitForRecords("Application", 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["Message"], "again\r\n");
}

TEST_F(ServiceTest, RunningOutOfDescriptorsClosesConnectionsAndTheServiceGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checks need descriptors of their own to read memory (a pipe), and
    // without any they take the program's own exceptions for broken objects.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    StartWith({{"Application", "SimA"}});
    ASSERT_EQ(Http("GET", Url("/config")).Status, 200);
    // A few descriptors more than it holds: a connection takes four (its socket and its own
    // event loop), so most of these find none left, for the connection or for the accept.
    ASSERT_TRUE(Service.LimitOpenFiles(Service.OpenFileCount() + 10));
    {
        std::vector<std::unique_ptr<IdleConnection>> idle;
        for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<IdleConnection>(Port));
        EXPECT_EQ(Service.WaitForExit(std::chrono::seconds(1)), -1) << "the service ended: " << Service.OutputText();
    }
    // Once they are gone, it answers again.
    EXPECT_TRUE(Eventually([&] { return Http("GET", Url("/config")).Status == 200; }));
    EXPECT_EQ(Service.Stop(), 0);
    EXPECT_NE(Service.LogText().find("So long, and thanks for all the fish!"), std::string::npos);
}

TEST_F(ServiceTest, ABatchPlaysIsListedAndIsDeleted) {
    const Source source{"Application", "Paced"};
    StartWith({source});
    ASSERT_EQ(Http("PUT", Url("/batch"), PacedBatch("Nightly%20Run", {source}, 20).dump()).Status, 200);

    EXPECT_GE(Service.WaitForRecords("Application", 3).size(), 3u);
    const json listed = json::parse(Http("GET", Url("/batch")).Body);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["batchname"], "Nightly%20Run");

    // The name in the path is used exactly as sent, not percent-decoded.
    ASSERT_EQ(Http("DELETE", Url("/batch/Nightly%20Run")).Status, 200);
    EXPECT_TRUE(json::parse(Http("GET", Url("/batch")).Body).empty());

    // Stopped: no more records arrive.
    const size_t count = Service.Records("Application").size();
    EXPECT_FALSE(
        Eventually([&] { return Service.Records("Application").size() > count + 1; }, std::chrono::milliseconds(300)));
}

TEST_F(ServiceTest, PutConfigReconfiguresAndRunningBatchesFindTheNewWriters) {
    const Source kept{"Application", "Kept"}, removed{"Application", "Removed"}, added{"System", "Added"};
    StartWith({kept, removed});
    ASSERT_EQ(Http("PUT", Url("/batch"), PacedBatch("Survivor", {kept, added}, 20).dump()).Status, 200);

    json config = json::parse(Http("GET", Url("/config")).Body);
    ASSERT_EQ(config["port"], Port);
    config["eventSources"] = json::array({{{"channelName", kept.Channel}, {"eventSourceName", kept.Name}},
                                          {{"channelName", added.Channel}, {"eventSourceName", added.Name}}});
    config["userName"] = "operator";
    {
        // The password crosses encrypted with the passphrase of this machine root.
        setenv("PLINTHAR_ROOT", Service.Root().c_str(), 1);
        std::string cipher;
        ASSERT_EQ(TCryptoAPI::aesEncryptString("s3cret", cipher), 0);
        unsetenv("PLINTHAR_ROOT");
        config["password"] = cipher;
    }
    ASSERT_EQ(Http("PUT", Url("/config"), config.dump()).Status, 200);

    ASSERT_TRUE(Eventually([&] { return Registered(added) && !Registered(removed); })) << Service.LogText();
    ASSERT_TRUE(Service.WaitForPort(Port));

    // The new configuration's credentials now apply.
    EXPECT_TRUE(Eventually([&] { return Http("GET", Url("/batch")).Status == 401; }));
    const HttpAnswer listed = Http("GET", Url("/batch"), {}, "operator", "s3cret");
    ASSERT_EQ(listed.Status, 200);
    EXPECT_EQ(json::parse(listed.Body)[0]["batchname"], "Survivor");
    EXPECT_EQ(Http("GET", Url("/batch"), {}, "Operator", "s3cret").Status, 401);

    // The batch that kept running reaches the writer that did not exist when it started.
    EXPECT_GE(Service.WaitForRecords("System", 1).size(), 1u);
    const std::string log = Service.LogText();
    EXPECT_NE(log.find("Shutting down for reconfigure"), std::string::npos);
    EXPECT_NE(log.find("Starting up for reconfigure"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(Service.Stop(), 0);
}

TEST_F(ServiceTest, SigtermStopsCleanlyAndRemovesEveryRegistration) {
    const Source a{"Application", "SimA"}, b{"Security", "SimB"};
    StartWith({a, b});
    ASSERT_EQ(Http("PUT", Url("/batch"), PacedBatch("Running", {a}, 10).dump()).Status, 200);

    EXPECT_EQ(Service.Stop(), 0);
    EXPECT_FALSE(Registered(a));
    EXPECT_FALSE(Registered(b));
    const std::string log = Service.LogText();
    const size_t stopped = log.find("Plinthar manager stopped");
    ASSERT_NE(stopped, std::string::npos) << log;
    const size_t farewell = log.find("So long, and thanks for all the fish!", stopped);
    EXPECT_NE(farewell, std::string::npos) << log;
    // The logger's own closing line, which it writes unless the stop finds it between two
    // passes, is the very last; without it the farewell is.
    const size_t closing = log.find("Queue Processor Received Should Finish Event", farewell);
    EXPECT_EQ(log.find('\n', closing == std::string::npos ? farewell : closing), log.size() - 1) << log;
    EXPECT_NE(log.find("Application Started. Version: 1.0.0.1"), std::string::npos) << log;
}

// Clients keep posting while the service is reconfigured twice and then stopped: every
// message answered 200 is in the store, once, however the reconfiguration or the stop
// fell between its hand-over and its pass.
TEST_F(ServiceTest, NoMessageAnswered200IsLostByAReconfigurationOrAStop) {
    const Source source{"Application", "SimA"};
    StartWith({source});
    const std::string config = Http("GET", Url("/config")).Body;

    constexpr int kClients = 16;
    std::mutex lock;
    std::set<std::string> answered;     // texts of the messages answered 200
    std::vector<std::jthread> clients;  // a failed assertion stops and joins them on its way out
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c](std::stop_token AStop) {
            for (int i = 0; !AStop.stop_requested(); ++i) {
                const std::string text = "c" + std::to_string(c) + ":" + std::to_string(i);
                const json set = json::array({Message(text, {"Application/SimA"})});
                if (Http("POST", Url("/MessageSet"), set.dump()).Status != 200) continue;
                std::lock_guard guard(lock);
                answered.insert(text);
            }
        });
    }
    const auto answeredCount = [&] {
        std::lock_guard guard(lock);
        return answered.size();
    };
    for (size_t round = 1; round <= 2; ++round) {
        ASSERT_TRUE(Eventually([&] { return answeredCount() >= round * 500; })) << Service.LogText();
        const HttpAnswer put = Http("PUT", Url("/config"), config);
        ASSERT_EQ(put.Status, 200) << put.TransportError;
        // While the endpoint is replaced no connection is taken; the next PUT waits for the new one,
        // which comes after the start-up line (the old one may have answered many posts meanwhile).
        ASSERT_TRUE(Eventually([&] {
            return CountOf(Service.LogText(), "Starting up for reconfigure") == round &&
                   Http("GET", Url("/config")).Status == 200;
        })) << Service.LogText();
    }
    ASSERT_TRUE(Eventually([&] { return answeredCount() >= 1500; })) << Service.LogText();
    const int exitCode = Service.Stop();  // the clients are still posting
    for (auto& client : clients) client.request_stop();
    for (auto& client : clients) client.join();
    EXPECT_EQ(exitCode, 0);

    std::multiset<std::string> stored;
    for (const json& record : Service.Records("Application")) stored.insert(record["Strings"][0].get<std::string>());
    std::vector<std::string> lost;
    std::set_difference(answered.begin(), answered.end(), stored.begin(), stored.end(), std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << answered.size() << " answered messages lost, e.g. "
                              << lost.front();
    EXPECT_EQ(stored.size(), std::set<std::string>(stored.begin(), stored.end()).size()) << "a message written twice";
    const std::string log = Service.LogText();
    EXPECT_NE(log.find("Starting up for reconfigure"), std::string::npos) << log;
}

TEST_F(ServiceTest, AMissingConfigurationFailsTheStart) {
    Service.Start();
    EXPECT_NE(Service.WaitForExit(), 0);
    const std::string file = Service.ConfigFile();
    EXPECT_NE(Service.LogText().find(" FATAL - Error loading config file " + file + ": Config File " + file +
                                     " does not exist"),
              std::string::npos)
        << Service.LogText();
}

TEST_F(ServiceTest, TwoSourcesWithOneWriterKeyFailTheStart) {
    Service.WriteConfig(Port, {{"Application", "Twin"}, {"Application", "Twin"}});
    Service.Start();
    EXPECT_NE(Service.WaitForExit(), 0);
    EXPECT_NE(Service.OutputText().find("Duplicates not allowed"), std::string::npos) << Service.OutputText();
    const std::string log = Service.LogText();
    EXPECT_EQ(log.find("Plinthar manager started"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to Open Key"), std::string::npos) << log;  // nothing was registered
}

TEST_F(ServiceTest, InstallAndUninstallRegisterTheServiceAndItsUnit) {
    const std::string unit = Service.Root() + "/systemd/MurlPlintharSvc.service";
    Service.Start({"/install", "-SILENT"});
    ASSERT_EQ(Service.WaitForExit(), 0);
    ASSERT_TRUE(std::filesystem::exists(unit));
    const std::string text = testsupport::FileText(unit);
    EXPECT_NE(text.find("ExecStart=\"" + Service.ProgramPath() + "\""), std::string::npos) << text;

    setenv("PLINTHAR_ROOT", Service.Root().c_str(), 1);
    const auto display = plat::RegReadValue(plat::RegHive::LocalMachine,
                                            "SYSTEM\\CurrentControlSet\\Services\\MurlPlintharSvc", "DisplayName");
    unsetenv("PLINTHAR_ROOT");
    ASSERT_TRUE(display.has_value());
    EXPECT_EQ(display->Text, "Murl Windows Plinthar Service");

    Service.Start({"-Uninstall"});
    ASSERT_EQ(Service.WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(unit));
    Service.Start({"/UNINSTALL"});
    EXPECT_EQ(Service.WaitForExit(), 1);  // nothing left to remove
}

}  // namespace

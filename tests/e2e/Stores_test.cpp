// The service and its stores from outside: channel names that name no store file, one
// source name in two channels, a registry hive that does not read, and a store renamed by a
// rotator, across a restart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/ServiceProcess.h"

using namespace e2e;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;

using testsupport::FileText;

class StoresTest : public ::testing::Test {
protected:
    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();
    const Source Kept{"Application", "Kept"};

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }
    std::string HiveFile() const { return Service.Root() + "/Registry/HKEY_LOCAL_MACHINE.reg"; }

    void StartWith(const std::vector<Source>& ASources) {
        Service.WriteConfig(Port, ASources, 4);
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    }

    // Sends one message to the source and waits for it in the store; its record number.
    uint32_t Write(const Source& ASource, const std::string& AText) {
        const json set = json::array({{{"logMessage", AText}, {"sendTo", {ASource.Channel + "/" + ASource.Name}}}});
        const HttpAnswer answer = Http("POST", Url("/messageset"), set.dump());
        EXPECT_EQ(answer.Status, 200) << answer.Reason;
        uint32_t number = 0;
        EXPECT_TRUE(Eventually([&] {
            for (const json& record : Service.Records(ASource.Channel)) {
                if (record["Strings"][0] == AText) {
                    number = record["RecordNumber"].get<uint32_t>();
                    return true;
                }
            }
            return false;
        })) << Service.LogText();
        return number;
    }
};

const std::string kTooLong(250, 'c');

// Each is refused as a backslash is: PUT /config answers 500 with the reason and nothing is
// saved; a file that holds one fails the start with exit code 1.
TEST_F(StoresTest, ChannelsThatNameNoStoreAndOneSourceInTwoChannelsAreRefused) {
    const std::pair<std::vector<Source>, std::string> cases[] = {
        {{{kTooLong, "Sim"}}, "Channel name " + kTooLong + " cannot name its event-log store: it is 250 bytes long"},
        {{{".", "Sim"}}, "Channel name . cannot name its event-log store"},
        {{{"..", "Sim"}}, "Channel name .. cannot name its event-log store"},
        {{{"a/b", "Sim"}}, "Channel name a/b cannot name its event-log store: it holds \"/\""},
        {{{"Application", "Dup"}, {"System", "Dup"}},
         "Event source name Dup is configured in the channels Application and System"},
    };
    StartWith({Kept});
    const std::string before = FileText(Service.ConfigFile());
    for (const auto& [sources, reason] : cases) {
        json config = json::parse(Http("GET", Url("/config")).Body);
        config["eventSources"] = json::array();
        for (const Source& s : sources)
            config["eventSources"].push_back({{"channelName", s.Channel}, {"eventSourceName", s.Name}});
        const HttpAnswer answer = Http("PUT", Url("/config"), config.dump());
        EXPECT_EQ(answer.Status, 500) << reason;
        EXPECT_NE(answer.Reason.find(reason), std::string::npos) << answer.Reason;
        EXPECT_EQ(FileText(Service.ConfigFile()), before) << reason;
    }
    EXPECT_EQ(Write(Kept, "after the refusals"), 1u);
    ASSERT_EQ(Service.Stop(), 0);

    for (const auto& [sources, reason] : cases) {
        ServiceProcess other;
        other.WriteConfig(Port, sources, 4);
        other.Start();
        EXPECT_EQ(other.WaitForExit(), 1) << reason;
        EXPECT_NE(other.OutputText().find(reason), std::string::npos) << other.OutputText();
        EXPECT_FALSE(fs::exists(other.Root() + "/EventLog/Application.jsonl")) << reason;
    }
}

// A hive that does not read would send every source to Application: the start fails with
// a FATAL line that names the file and the line, and the file is left as it was.
TEST_F(StoresTest, AHiveThatDoesNotReadFailsTheStartNamingTheFileAndTheLine) {
    StartWith({Kept});
    ASSERT_EQ(Service.Stop(), 0);
    const std::string good = FileText(HiveFile());
    ASSERT_EQ(good.back(), '\n');
    const std::pair<std::string, std::string> cases[] = {
        {"garbage\n" + good, " does not read at line 1: another text stands where the header"},
        {"", " does not read at line 1: the file is empty"},
        {good.substr(0, good.size() - 6), " has no line break: the file ends in the middle of a line"},
    };
    for (const auto& [text, reason] : cases) {
        ServiceProcess other;
        other.WriteConfig(Port, {Kept}, 4);
        fs::create_directories(other.Root() + "/Registry");
        const std::string hive = other.Root() + "/Registry/HKEY_LOCAL_MACHINE.reg";
        std::ofstream(hive, std::ios::binary) << text;
        other.Start();
        EXPECT_EQ(other.WaitForExit(), 1) << reason;
        const std::string log = other.LogText();
        EXPECT_NE(log.find(" FATAL - Plinthar manager failed to start: The registry hive " + hive), std::string::npos)
            << log;
        EXPECT_NE(log.find(reason), std::string::npos) << log;
        EXPECT_EQ(log.find("Resistered Message File"), std::string::npos) << log;
        EXPECT_EQ(FileText(hive), text);
        EXPECT_FALSE(fs::exists(other.Root() + "/EventLog/Application.jsonl"));
    }

    ServiceProcess folder;
    folder.WriteConfig(Port, {Kept}, 4);
    fs::create_directories(folder.Root() + "/Registry/HKEY_LOCAL_MACHINE.reg");
    folder.Start();
    EXPECT_EQ(folder.WaitForExit(), 1);
    EXPECT_NE(folder.LogText().find("HKEY_LOCAL_MACHINE.reg does not read: Is a directory"), std::string::npos)
        << folder.LogText();
}

// A rotator renames the store and creates nothing: the service makes the new file on its
// next write and its numbers go on, also after a restart.
TEST_F(StoresTest, RecordNumbersGoOnAcrossARotationAndARestart) {
    StartWith({Kept});
    const std::string store = Service.StoreFile("Application");
    EXPECT_EQ(Write(Kept, "one"), 1u);
    EXPECT_EQ(Write(Kept, "two"), 2u);
    fs::rename(store, store + ".1");
    EXPECT_EQ(Write(Kept, "three"), 3u);
    ASSERT_EQ(Service.Stop(), 0);
    fs::rename(store, store + ".2");
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    EXPECT_EQ(Write(Kept, "four"), 4u);
    EXPECT_EQ(Service.Records("Application").size(), 1u);
}

}  // namespace

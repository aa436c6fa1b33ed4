// The service program under the loads that once cost it its descriptors or left batches
// that nobody could stop: many reconfigurations to new channels, and batch names that only
// an encoded request target can carry.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ServiceProcess.h"

using namespace e2e;
using nlohmann::json;

namespace {

class ServiceUnderPressureTest : public ::testing::Test {
protected:
    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    // Descriptors of the program that are open on an event-log store.
    size_t OpenStores() const {
        size_t count = 0;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(Service.Pid()) + "/fd", ignored)) {
            if (std::filesystem::read_symlink(entry.path(), ignored).extension() == ".jsonl") ++count;
        }
        return count;
    }
};

TEST_F(ServiceUnderPressureTest, ReconfigurationsToNewChannelsLeaveNoStoreOpen) {
    Service.WriteConfig(Port, {{"Application", "First"}});
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    for (int round = 0; round < 3; ++round) {
        json config = json::parse(Http("GET", Url("/config")).Body);
        json sources = json::array();
        json set = json::array();
        for (int i = 0; i < 5; ++i) {
            const std::string channel = "Round" + std::to_string(round) + "Channel" + std::to_string(i);
            // A source writes to the first channel it is registered in: one name per channel.
            sources.push_back({{"channelName", channel}, {"eventSourceName", channel + "Source"}});
            set.push_back({{"logMessage", "hello"}, {"sendTo", {channel + "/" + channel + "Source"}}});
        }
        config["eventSources"] = sources;
        ASSERT_EQ(Http("PUT", Url("/config"), config.dump()).Status, 200);
        // The new writers answer once the endpoint is back.
        ASSERT_TRUE(Eventually([&] { return Http("POST", Url("/messageset"), set.dump()).Status == 200; }))
            << Service.LogText();
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Service.WaitForRecords("Round" + std::to_string(round) + "Channel" + std::to_string(i), 1).size(),
                      1u);
    }
    EXPECT_TRUE(Eventually([&] { return OpenStores() == 0; })) << OpenStores() << " store files stay open";
    EXPECT_EQ(Service.Stop(), 0);
}

TEST_F(ServiceUnderPressureTest, ABatchWithABlankInItsNameIsStoppedByItsEncodedName) {
    Service.WriteConfig(Port, {{"Application", "Sim"}});
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    const json batch = {
        {"settings", {{"batchname", "My batch"}, {"schedule", {{"starttime", "2099-JAN-01 00:00:00"}}}}},
        {"messages", json::array()}};
    ASSERT_EQ(Http("PUT", Url("/batch"), batch.dump()).Status, 200);
    ASSERT_EQ(json::parse(Http("GET", Url("/batch")).Body).size(), 1u);
    EXPECT_EQ(Http("DELETE", Url("/batch/My%20batch")).Status, 200);
    EXPECT_EQ(Http("GET", Url("/batch")).Body, "[]");
    EXPECT_EQ(Service.Stop(), 0);
}

// Under a limit of 256 descriptors, batches are taken only while the writers, the log and
// some connections keep theirs: the rest are refused with the reason, and the writers still
// store, the log still grows and every request is answered.
TEST_F(ServiceUnderPressureTest, BatchesLeaveTheDescriptorsTheServiceNeedsForItsOwnWork) {
    Service.WriteConfig(Port, {{"Application", "Sim"}, {"System", "Other"}}, 4);
    Service.Start();
    ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    ASSERT_TRUE(Service.LimitOpenFiles(256));
    size_t taken = 0;
    std::vector<std::string> refusals;
    for (int i = 0; i < 120; ++i) {
        const json batch = {{"settings",
                             {{"batchname", "Repeating" + std::to_string(i)},
                              {"schedule", {{"repeat", true}, {"repeatinterval", 1}, {"repeatintervalunit", 0}}},
                              {"eventsources", {{{"channelName", "Application"}, {"eventSourceName", "Sim"}}}},
                              {"sendpattern", 0}}},
                            {"messages", {{{"logMessage", "batch " + std::to_string(i)}}}}};
        const HttpAnswer answer = Http("PUT", Url("/batch"), batch.dump());
        ASSERT_TRUE(answer.Status == 200 || answer.Status == 500) << i << ": " << answer.Status << " " << answer.Reason;
        if (answer.Status == 200)
            ++taken;
        else
            refusals.push_back(answer.Reason);
    }
    ASSERT_FALSE(refusals.empty()) << "120 batches fit under 256 descriptors";
    EXPECT_GT(taken, 10u);
    EXPECT_NE(refusals.front().find("cannot start: "), std::string::npos) << refusals.front();
    EXPECT_NE(refusals.front().find("its 2 writers, its log and its connections need would be left"), std::string::npos)
        << refusals.front();

    const json set = json::array({{{"logMessage", "beside the batches"}, {"sendTo", {"System/Other"}}}});
    ASSERT_EQ(Http("POST", Url("/messageset"), set.dump()).Status, 200);
    EXPECT_EQ(Service.WaitForRecords("System", 1).size(), 1u) << Service.LogText();
    EXPECT_TRUE(Eventually([&] { return Service.Records("Application").size() > 2 * taken; })) << "the batches play";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Http("GET", Url("/batch")).Status, 200);
    const std::string log = Service.LogText();
    EXPECT_EQ(log.find("Too many open files"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception In Log processing"), std::string::npos) << log;
    EXPECT_EQ(Service.Stop(), 0);
}

}  // namespace

// The service program under the loads that once cost it its descriptors or left batches
// that nobody could stop: many reconfigurations to new channels, and batch names that only
// an encoded request target can carry.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ServiceProcess.h"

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
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(Service.Pid()) + "/fd", ignored)) {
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
    ASSERT_TRUE(Eventually([&] { return Http("POST", Url("/messageset"), set.dump()).Status == 200; })) << Service.LogText();
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(Service.WaitForRecords("Round" + std::to_string(round) + "Channel" + std::to_string(i), 1).size(), 1u);
  }
  EXPECT_TRUE(Eventually([&] { return OpenStores() == 0; })) << OpenStores() << " store files stay open";
  EXPECT_EQ(Service.Stop(), 0);
}

TEST_F(ServiceUnderPressureTest, ABatchWithABlankInItsNameIsStoppedByItsEncodedName) {
  Service.WriteConfig(Port, {{"Application", "Sim"}});
  Service.Start();
  ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
  const json batch = {{"settings", {{"batchname", "My batch"}, {"schedule", {{"starttime", "2099-JAN-01 00:00:00"}}}}},
                      {"messages", json::array()}};
  ASSERT_EQ(Http("PUT", Url("/batch"), batch.dump()).Status, 200);
  ASSERT_EQ(json::parse(Http("GET", Url("/batch")).Body).size(), 1u);
  EXPECT_EQ(Http("DELETE", Url("/batch/My%20batch")).Status, 200);
  EXPECT_EQ(Http("GET", Url("/batch")).Body, "[]");
  EXPECT_EQ(Service.Stop(), 0);
}

}  // namespace

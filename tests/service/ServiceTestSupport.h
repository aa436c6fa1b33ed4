#pragma once
// Shared fixtures of the service tests: a machine root of the test's own, the
// shared logger captured into memory (tests/support), and readers of the event-log store.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/EventLogMessage.h"
#include "platform/EventLog.h"
#include "platform/Events.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"
#include "tests/support/LogCapture.h"

namespace testsupport {

// A fresh machine root and a fresh log capture per test.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("PLINTHAR_ROOT", FRoot.c_str(), 1); }

    TLogCapture& Log() { return FLog; }

    static void RegisterSource(const std::string& AChannel, const std::string& ASource,
                               const std::string& AMessageFile = {}) {
        const std::string key = std::string(plat::kEventLogRegistryKey) + "\\" + AChannel + "\\" + ASource;
        ASSERT_TRUE(plat::RegCreateKey(plat::RegHive::LocalMachine, key));
        if (!AMessageFile.empty()) {
            ASSERT_TRUE(plat::RegWriteString(plat::RegHive::LocalMachine, key, "EventMessageFile", AMessageFile));
        }
    }

    // The records of one source in a channel, in store order.
    static std::vector<plat::EventLogRecord> RecordsOf(const std::string& AChannel, const std::string& ASource) {
        std::vector<plat::EventLogRecord> records;
        for (auto& record : plat::ReadEventLog(AChannel)) {
            if (record.SourceName == ASource) records.push_back(std::move(record));
        }
        return records;
    }

    // Waits up to ASeconds until the source has at least ACount records.
    static std::vector<plat::EventLogRecord> WaitForRecords(const std::string& AChannel, const std::string& ASource,
                                                            size_t ACount, int ASeconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        std::vector<plat::EventLogRecord> records = RecordsOf(AChannel, ASource);
        while (records.size() < ACount && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            records = RecordsOf(AChannel, ASource);
        }
        return records;
    }

    // The first insertion string of each record.
    static std::vector<std::string> Texts(const std::vector<plat::EventLogRecord>& ARecords) {
        std::vector<std::string> texts;
        for (const auto& record : ARecords)
            texts.push_back(record.Strings.empty() ? std::string("<none>") : record.Strings[0]);
        return texts;
    }

    // Made before and removed after everything a derived fixture holds.
    TTempFolder FRootFolder{"plinthar-service"};
    std::string FRoot = FRootFolder.Path().string();
    TLogCapture FLog;
};

inline TEventLogMessage Message(const std::string& AText, uint32_t AType = 4, int32_t ACategory = 0,
                                uint32_t AMessageID = 4096) {
    TEventLogMessage message;
    message.SetLogMessage(AText);
    message.SetMessageType(AType);
    message.SetCategory(ACategory);
    message.SetMessageID(AMessageID);
    return message;
}

}  // namespace testsupport

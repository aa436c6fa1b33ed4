#pragma once
// Shared fixtures of the service tests: a machine root of the test's own, the
// shared logger captured into memory, and readers of the event-log store.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/EventLogMessage.h"
#include "core/FileLogger.h"
#include "platform/EventLog.h"
#include "platform/Events.h"
#include "platform/Registry.h"

namespace testsupport {

// Every log line of the process, as the logger thread hands them over.
class LogCapture {
public:
    static LogCapture& Instance()
    {
        // Never destroyed: the logger thread may still hand over lines at exit.
        static LogCapture* const capture = new LogCapture();
        return *capture;
    }

    void Clear()
    {
        std::lock_guard guard(FLock);
        FLines.clear();
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard guard(FLock);
        return FLines;
    }

    // Lines that end with " <LEVEL> - <text>", e.g. Count("INFO  - ", "Batch B sent.").
    int Count(const std::string& ALevelTag, const std::string& AText)
    {
        std::lock_guard guard(FLock);
        return CountLocked(ALevelTag + AText);
    }

    // Waits up to ASeconds for at least ATimes such lines.
    bool WaitFor(const std::string& ALevelTag, const std::string& AText, int ATimes = 1, int ASeconds = 20)
    {
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, std::chrono::seconds(ASeconds),
                                 [&] { return CountLocked(ALevelTag + AText) >= ATimes; });
    }

    // Lines containing APart (for texts with a varying piece, like a duration).
    bool WaitForPart(const std::string& APart, int ASeconds = 20)
    {
        std::unique_lock guard(FLock);
        return FChanged.wait_for(guard, std::chrono::seconds(ASeconds), [&] {
            for (const std::string& line : FLines) {
                if (line.find(APart) != std::string::npos)
                    return true;
            }
            return false;
        });
    }

    // Hands the shared logger this capture's sink. The logger is the process's: a fixture of
    // another kind may have closed it or given it a sink of its own, and then the lines of a
    // later test would never arrive here, so each test attaches again.
    void Attach()
    {
        TFileLogger::CloseLog();
        TFileLogger::SetFileLogLevel(LOG_DEBUG, [this](const std::string& ALine) {
            {
                std::lock_guard guard(FLock);
                FLines.push_back(ALine);
            }
            FChanged.notify_all();
        });
    }

private:
    LogCapture() = default;

    int CountLocked(const std::string& ATail)
    {
        int count = 0;
        for (const std::string& line : FLines) {
            if (line.size() >= ATail.size() && line.compare(line.size() - ATail.size(), ATail.size(), ATail) == 0)
                ++count;
        }
        return count;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FLines;
};

inline const std::string kInfo = "INFO  - ";
inline const std::string kDebug = "DEBUG - ";
inline const std::string kError = "ERROR - ";
inline const std::string kFatal = "FATAL - ";

// A fresh machine root per test and a cleared log capture.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/plinthar-service-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FRoot = pattern;
        setenv("PLINTHAR_ROOT", FRoot.c_str(), 1);
        LogCapture::Instance().Attach();
        LogCapture::Instance().Clear();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }

    static LogCapture& Log() { return LogCapture::Instance(); }

    static void RegisterSource(const std::string& AChannel, const std::string& ASource,
                               const std::string& AMessageFile = {})
    {
        const std::string key = std::string(plat::kEventLogRegistryKey) + "\\" + AChannel + "\\" + ASource;
        ASSERT_TRUE(plat::RegCreateKey(plat::RegHive::LocalMachine, key));
        if (!AMessageFile.empty()) {
            ASSERT_TRUE(plat::RegWriteString(plat::RegHive::LocalMachine, key, "EventMessageFile", AMessageFile));
        }
    }

    // The records of one source in a channel, in store order.
    static std::vector<plat::EventLogRecord> RecordsOf(const std::string& AChannel, const std::string& ASource)
    {
        std::vector<plat::EventLogRecord> records;
        for (auto& record : plat::ReadEventLog(AChannel)) {
            if (record.SourceName == ASource)
                records.push_back(std::move(record));
        }
        return records;
    }

    // Waits up to ASeconds until the source has at least ACount records.
    static std::vector<plat::EventLogRecord> WaitForRecords(const std::string& AChannel, const std::string& ASource,
                                                           size_t ACount, int ASeconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        std::vector<plat::EventLogRecord> records = RecordsOf(AChannel, ASource);
        while (records.size() < ACount && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            records = RecordsOf(AChannel, ASource);
        }
        return records;
    }

    // The first insertion string of each record.
    static std::vector<std::string> Texts(const std::vector<plat::EventLogRecord>& ARecords)
    {
        std::vector<std::string> texts;
        for (const auto& record : ARecords)
            texts.push_back(record.Strings.empty() ? std::string("<none>") : record.Strings[0]);
        return texts;
    }

    std::string FRoot;
};

inline TEventLogMessage Message(const std::string& AText, uint32_t AType = 4, int32_t ACategory = 0,
                                uint32_t AMessageID = 4096)
{
    TEventLogMessage message;
    message.SetLogMessage(AText);
    message.SetMessageType(AType);
    message.SetCategory(ACategory);
    message.SetMessageID(AMessageID);
    return message;
}

}  // namespace testsupport

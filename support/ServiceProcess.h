#pragma once
// Drives one copy of the service program from outside (the e2e tests and the end-to-end
// benchmark). Each instance has a machine root
// of its own and a copy of the program inside it, so that the program's log folder (beside
// the program) and its event-log stores belong to this test alone:
//
//   <root>/bin/PlintharService, <root>/bin/Log/PlintharService.log
//   <root>/ProgramData/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml
//   <root>/EventLog/<channel>.jsonl
//
// The process is killed when the instance goes, whatever the test did.

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace e2e {

struct Source {
    std::string Channel;
    std::string Name;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
uint16_t FreeLoopbackPort();

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    const std::string& Root() const { return FRoot; }
    std::string ConfigFile() const;
    std::string LogFile() const;
    std::string ProgramPath() const;

    // Writes the service configuration file (HTTP on 127.0.0.1).
    void WriteConfig(uint16_t APort, const std::vector<Source>& ASources, int ALogLevel = 5) const;
    // The store of one channel's records.
    std::string StoreFile(const std::string& AChannel) const { return FRoot + "/EventLog/" + AChannel + ".jsonl"; }
    // The running program's process id, -1 when none runs.
    pid_t Pid() const { return FPid; }
    // The running program's open descriptors, and a new limit for them (RLIMIT_NOFILE, set
    // from outside while it runs).
    size_t OpenFileCount() const;
    bool LimitOpenFiles(size_t ALimit) const;

    // Starts the program with the given arguments; PLINTHAR_ROOT and PLINTHAR_SYSTEMD_DIR
    // point into the root.
    void Start(const std::vector<std::string>& AArgs = {});
    // Gives the program AName=AValue at every later Start, in place of what this process has
    // under that name (a library to preload into it, say).
    void SetEnvironment(const std::string& AName, const std::string& AValue);
    // True once the port accepts connections (the endpoint listens).
    bool WaitForPort(uint16_t APort, std::chrono::milliseconds ALimit = std::chrono::seconds(30)) const;
    // SIGTERM, then the exit code (-1 when it did not exit by itself within ALimit).
    int Stop(std::chrono::milliseconds ALimit = std::chrono::seconds(30));
    // The exit code of a program that ends by itself.
    int WaitForExit(std::chrono::milliseconds ALimit = std::chrono::seconds(30));

    // What the program printed on stdout and stderr.
    std::string OutputText() const;
    // The service log as UTF-8 text (the file is UTF-16LE), empty when there is none.
    std::string LogText() const;
    // The records of one channel's store, in order: complete lines only (testsupport::CompleteLines).
    std::vector<nlohmann::json> Records(const std::string& AChannel) const;
    // Waits until the channel holds at least ACount records; returns what it holds.
    std::vector<nlohmann::json> WaitForRecords(const std::string& AChannel, size_t ACount,
                                               std::chrono::milliseconds ALimit = std::chrono::seconds(30)) const;

private:
    testsupport::TTempFolder FRootFolder{"plinthar-e2e"};
    std::string FRoot = FRootFolder.Path().string();
    pid_t FPid = -1;
    std::vector<std::pair<std::string, std::string>> FEnvironment;  // SetEnvironment's
};

// A loopback connection that sends nothing and stays open until the object goes.
class IdleConnection {
public:
    explicit IdleConnection(uint16_t APort);
    ~IdleConnection();
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

private:
    int FSocket;
};

struct HttpAnswer {
    long Status = 0;
    std::string Reason;
    std::string Body;
    std::string TransportError;  // why no answer came (Status 0)
};

// One request with libcurl; credentials are sent when AUser is not empty. AHeaders are added
// to the request as libcurl takes them ("Expect:" drops the field libcurl would send).
HttpAnswer Http(const std::string& AMethod, const std::string& AUrl, const std::string& ABody = {},
                const std::string& AUser = {}, const std::string& APassword = {},
                const std::vector<std::string>& AHeaders = {});

// How often AWhat occurs in AText.
size_t CountOf(const std::string& AText, const std::string& AWhat);

// Polls ACondition every 20 ms until it holds or ALimit passes; its last answer.
template <class F>
bool Eventually(F ACondition, std::chrono::milliseconds ALimit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + ALimit;
    for (;;) {
        if (ACondition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        struct timespec pause {
            0, 20 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace e2e

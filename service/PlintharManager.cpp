#include "service/PlintharManager.h"

#include <exception>
#include <filesystem>
#include <mutex>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/PlintharServiceConfig.h"
#include "core/Utilities.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/SysError.h"
#include "service/EventLogBatchList.h"
#include "service/PlintharServiceEndPoint.h"
#include "service/ServiceState.h"

std::unique_ptr<TPlintharManager> Engine;
std::unique_ptr<TPlintharServiceEndPoint> ActiveEndPoint;

namespace {

// "Application", "Sim" => "\SYSTEM\CurrentControlSet\Services\Eventlog\Application\Sim"
std::string RegistrationKey(const std::string& AChannelName, const std::string& AEventSourceName) {
    return Format("%s\\%s\\%s", std::string("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog"), AChannelName,
                  AEventSourceName);
}

bool FileExists(const std::string& APath) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(APath, ignored);
}

// A writer that cannot start logs why; the caller removes its registration.
bool StartWriter(const std::string& AKey, TPlinthar& AWriter) {
    try {
        if (AWriter.ThreadStart(false, plat::INFINITE)) return true;
        LogError("The writer of %s could not start: %s", AKey, plat::SysErrorMessage(plat::LastError()));
    } catch (const std::exception& e) {
        LogError("The writer of %s could not start: %s", AKey, e.what());
    }
    return false;
}

}  // namespace

bool RegisterMessageFile(const std::string& AChannelName, const std::string& AEventSourceName,
                         const std::string& AMessageFile) {
    return RegisterMessageFiles({{AChannelName, AEventSourceName}}, AMessageFile);
}

bool RegisterMessageFiles(const std::vector<std::pair<std::string, std::string>>& ASources,
                          const std::string& AMessageFile) {
    // Both values of every source in one write of the hive: a start with 1,000 sources
    // writes the registry once, not 3,000 times.
    std::vector<plat::RegValueWrite> values;
    values.reserve(ASources.size() * 2);
    for (const auto& [channel, eventSource] : ASources) {
        const std::string key = RegistrationKey(channel, eventSource);
        values.push_back({key, "EventMessageFile", plat::RegValue{plat::RegType::String, AMessageFile, 0}});
        values.push_back({key, "TypesSupported", plat::RegValue{plat::RegType::Dword, {}, 7}});
    }
    return plat::RegWriteValues(plat::RegHive::LocalMachine, values);
}

bool UnregisterMessageFile(const std::string& AChannelName, const std::string& AEventSourceName) {
    return UnregisterMessageFiles({{AChannelName, AEventSourceName}});
}

bool UnregisterMessageFiles(const std::vector<std::pair<std::string, std::string>>& ASources) {
    std::vector<std::string> keys;
    keys.reserve(ASources.size());
    for (const auto& [channel, eventSource] : ASources) keys.push_back(RegistrationKey(channel, eventSource));
    std::vector<std::string> missing;
    if (plat::RegDeleteKeys(plat::RegHive::LocalMachine, keys, &missing)) return true;
    for (const std::string& key : missing) LogError("Failed to Open Key%s", key);
    return false;
}

// The first call of SetFileLogLevel creates and starts the shared logger, which writes the
// service log file; later calls only change its level.
void TPlintharManager::LoadCurrentConfig() {
    const std::string configFile = TPlintharServiceConfig::DefaultConfigFile();
    try {
        std::lock_guard guard(ConfigLock);
        CurrentConfig = std::make_unique<TPlintharServiceConfig>(configFile);
        CurrentConfig->LoadFromConfigFile("");
        TFileLogger::SetFileLogLevel(CurrentConfig->LogLevel());
    } catch (const std::exception& e) {
        {
            std::lock_guard guard(ConfigLock);
            CurrentConfig.reset();
        }
        TFileLogger::SetFileLogLevel(LOG_FATAL);
        LogFatal("Error loading config file %s: %s", configFile, e.what());
        throw;
    }
}

TPlintharManager::TPlintharManager() {
    LoadCurrentConfig();
    {
        std::lock_guard guard(ConfigLock);
        FRunningConfig = std::make_unique<TPlintharServiceConfig>(*CurrentConfig);
    }

    Plinthars = std::make_unique<TPlintharDictionary>();

    try {
        FWindow = std::make_unique<plat::ControlWindow>([this](const plat::MSG& m) { ControlWindowProc(m); });
        ControlWindow = FWindow->Handle();
    } catch (const std::exception&) {
        const int error = plat::LastError();
        LogError("Initialise Message Handler failed with error %d: %s", error, plat::SysErrorMessage(error));
    }

    int32_t major = 0, minor = 0, release = 0, build = 0;
    TUtilities::GetVersionInfo(plat::ProgramPath(), major, minor, release, build);
    LogInfo("Application Started. Version: %d.%d.%d.%d", major, minor, release, build);
    LogInfo("How Are You Gentlemen?");
    LogInfo("All Your Base Are Belong To Us!");

    const std::string configFile = TPlintharServiceConfig::DefaultConfigFile();
    if (FileExists(configFile))
        LogInfo("Config file %s successfully loaded", configFile);
    else
        LogError("Config file %s not found", configFile);
    LogInfo("Log Level Set To %s", TFileLogger::LogLevelString());

    // The program is linked to look beside itself first ($ORIGIN), so OpenSSL libraries
    // placed there are the ones the endpoint uses.
    const std::string folder = plat::ProgramFolder();
    if (FileExists(folder + "/libssl.so.3") && FileExists(folder + "/libcrypto.so.3"))
        LogInfo("OpenSSL Path set to %s", folder);
}

TPlintharManager::~TPlintharManager() {
    GiveUpCarried();
    ControlWindow = 0;
    FWindow.reset();
    Plinthars.reset();
    std::lock_guard guard(ConfigLock);
    CurrentConfig.reset();
}

void TPlintharManager::LogConfig() {
    const TPlintharServiceConfig& config = *CurrentConfig;
    LogInfo("REST Endpoint: %s:%d", config.IP(), static_cast<int>(config.Port()));
    LogInfo("REST Protocol: %s", config.Protocol());
    LogInfo("User Name: %s", config.UserName());
    LogInfo(IsBlank(config.UserName()) ? "Password:" : "Password: ******");
    LogInfo("Cert File: %s", config.CertFile());
    LogInfo("Key File: %s", config.KeyFile());
    LogInfo("Root Cert File: %s", config.RootCertFile());
    const TEventSourceList& sources = config.SourceList();
    LogInfo("  EventSource Count: %d", sources.Count());
    for (int i = 0; i < sources.Count(); ++i) {
        LogInfo("    EventSource[%d] ChannelName =     %s", i, sources[i].ChannelName());
        LogInfo("    EventSource[%d] EventSourceName = %s", i, sources[i].EventSourceName());
    }
}

bool TPlintharManager::StartUp() {
    std::lock_guard configGuard(ConfigLock);
    LogConfig();
    CurrentConfig->CheckEventSources();
    CurrentConfig->CheckCredentials();
    const std::string programPath = plat::ProgramPath();
    bool writersRun = true;
    {
        std::lock_guard writersGuard(PlintharsLock);
        const TEventSourceList& sources = CurrentConfig->SourceList();
        for (int i = 0; i < sources.Count(); ++i) {
            const TEventSource& source = sources[i];
            Plinthars->Add(source.WriterKey(),
                           std::make_unique<TPlinthar>(source.ChannelName(), source.EventSourceName()));
        }
        // A hive that does not read would send every source's records to Application.
        if (const std::string error = plat::RegHiveError(plat::RegHive::LocalMachine); !error.empty())
            throw Exception(error);
        std::vector<std::pair<std::string, std::string>> registrations;
        Plinthars->ForEach([&](const std::string&, TPlinthar& writer) {
            registrations.emplace_back(writer.ChannelName(), writer.EventSourceName());
        });
        if (!RegisterMessageFiles(registrations, programPath))
            throw Exception(Format("The event sources could not be registered in %s: %s",
                                   plat::RegHiveFile(plat::RegHive::LocalMachine),
                                   plat::SysErrorMessage(plat::LastError())));
        Plinthars->ForEach([&](const std::string& key, TPlinthar& writer) {
            const std::string channel = writer.ChannelName();
            const std::string eventSource = writer.EventSourceName();
            LogInfo("Resistered Message File. Channel: %s. Event Source Name: %s. MessageFile: %s", channel,
                    eventSource, programPath);
            if (StartWriter(key, writer)) {
                // Still under the lock that producers hand over under: what the writer of this
                // key held before the reconfiguration goes first.
                auto carried = FCarried.find(key);
                if (carried != FCarried.end()) {
                    writer.Write(std::move(carried->second.Messages));
                    FCarried.erase(carried);
                }
                return;
            }
            // ShutDown passes over writers that never ran.
            UnregisterMessageFile(channel, eventSource);
            writersRun = false;
        });
    }

    const TPlintharServiceConfig& config = *CurrentConfig;
    ShuttingDownEvent().Reset();  // the old endpoint's requests are all over
    ActiveEndPoint = std::make_unique<TPlintharServiceEndPoint>(
        config.IP(), config.Port(), config.Protocol(), config.CertFile(), config.KeyFile(), config.RootCertFile(),
        config.UserName(), config.Password(), ControlWindow, Plinthars.get());
    if (!ActiveEndPoint->Start()) {
        LogFatal("Error starting REST EndPoint listener thread");
        return false;
    }
    return writersRun;
}

void TPlintharManager::ShutDown(bool ACarryQueues) {
    // Requests first: a message set that is being handed over finishes with the writers it
    // found (one that waits for room or writers ends its wait), so none is answered as if
    // its source did not exist.
    ShuttingDownEvent().Set();
    if (ActiveEndPoint) {
        LogInfo("Stopping REST EndPoint");
        ActiveEndPoint->Stop();
        ActiveEndPoint.reset();
    }
    std::vector<std::pair<std::string, TCarriedQueue>> kept;
    {
        std::lock_guard writersGuard(PlintharsLock);
        if (Plinthars) {
            std::vector<std::pair<std::string, std::string>> registrations;
            Plinthars->ForEach([&](const std::string& key, TPlinthar& writer) {
                // A start-up that failed on a duplicate key left writers that never ran
                // and were never registered: there is nothing to stop or remove.
                if (writer.Started()) {
                    if (ACarryQueues) writer.KeepQueueAtStop();
                    writer.ThreadStop(true, plat::INFINITE);
                    registrations.emplace_back(writer.ChannelName(), writer.EventSourceName());
                }
                // A writer that never ran may still have been handed messages.
                if (ACarryQueues) {
                    TQueuedMessages left = writer.TakeQueued();
                    if (!left.Messages.empty())
                        kept.emplace_back(
                            key, TCarriedQueue{writer.ChannelName(), writer.EventSourceName(), std::move(left)});
                }
            });
            // All of them with one write of the registry.
            UnregisterMessageFiles(registrations);
            for (const auto& [channel, eventSource] : registrations)
                LogInfo("Unregistered Message File. Channel: %s. Event Source Name: %s", channel, eventSource);
            // Each stop ended with a pass over its queue, what it kept was taken, and
            // producers wait for this lock, so nothing is queued in the writers freed here.
            Plinthars->Clear();
        }
    }
    for (auto& [key, queue] : kept) {
        // Behind what an earlier reconfiguration kept for the key and no writer took.
        auto [carried, added] = FCarried.try_emplace(key, std::move(queue));
        if (added) continue;
        for (TEventLogMessage& message : queue.Messages.Messages) carried->second.Messages.Add(std::move(message));
    }
    if (!ACarryQueues) GiveUpCarried();
}

void TPlintharManager::GiveUpCarried() {
    for (const auto& [key, queue] : FCarried)
        LogError(
            "[%s/%s] %d messages were not written to Windows Event Log: the event source is no longer "
            "configured.",
            queue.Channel, queue.EventSource, static_cast<int>(queue.Messages.Messages.size()));
    FCarried.clear();
}

void TPlintharManager::ControlWindowProc(const plat::MSG& AMessage) {
    switch (AMessage.message) {
        case WM_RECONFIGURE: Reconfigure(); break;
        case WM_BATCH_DONE:
            LogInfo("Removing One Time Batch");
            BatchList().Remove(TagOfBatchDone(AMessage.wParam));
            break;
        default: break;  // any other message is not ours
    }
}

void TPlintharManager::Reconfigure() {
    LogInfo("Shutting down for reconfigure");
    ShutDown(true);
    // Taken once the endpoint is gone, so that every PUT it answered meanwhile folds
    // into this reload, and before the file is read, so that a configuration saved
    // from here on asks anew.
    TakeReconfigureRequest();
    LogInfo("Clear Config");
    {
        std::lock_guard guard(ConfigLock);
        CurrentConfig.reset();
    }
    LogInfo("Reload Config");
    if (StartFromConfigFile()) {
        std::lock_guard guard(ConfigLock);
        FRunningConfig = std::make_unique<TPlintharServiceConfig>(*CurrentConfig);
        GiveUpCarried();  // kept for sources the new configuration no longer names
        return;
    }
    // Its endpoint may have answered PUTs meanwhile; once it is gone none come any more.
    ShutDown(true);
    if (ReconfigurePending()) {
        // A newer configuration is saved and its request comes next; going back now
        // would overwrite that file. Should it fail as well, it goes back itself.
        LogError("The new configuration did not start; a newer one is pending");
        return;
    }
    GoBackToRunningConfig();
}

// The reload and start-up of a reconfiguration. False, with the reason logged, when the
// saved configuration does not load or does not come up whole.
bool TPlintharManager::StartFromConfigFile() {
    try {
        LoadCurrentConfig();  // logs its own fatal line
    } catch (const std::exception&) {
        return false;
    }
    LogInfo("Starting up for reconfigure");
    try {
        if (StartUp()) return true;
        LogError("Startup Failed");
    } catch (const std::exception& e) {
        LogFatal("Error loading config file %s: %s", TPlintharServiceConfig::DefaultConfigFile(), e.what());
    }
    return false;
}

// The caller has shut the failed configuration down.
void TPlintharManager::GoBackToRunningConfig() {
    if (!FRunningConfig) throw Exception("The new configuration did not start and there is none to go back to");
    {
        std::lock_guard guard(ConfigLock);
        CurrentConfig = std::make_unique<TPlintharServiceConfig>(*FRunningConfig);
        TFileLogger::SetFileLogLevel(CurrentConfig->LogLevel());
        LogError("The new configuration did not start; going back to the one the service ran with");
        try {
            CurrentConfig->SaveToConfigFile("");
        } catch (const std::exception& e) {
            // The service still runs; a restart would meet the failed configuration again.
            LogError("The configuration file could not be restored: %s", e.what());
        }
    }
    if (StartUp()) {
        LogInfo("Plinthar manager started");
        GiveUpCarried();
        return;
    }
    TFileLogger::SetFileLogLevel(LOG_FATAL);
    LogFatal("The configuration the service ran with did not start again either");
    throw Exception("Neither the new configuration nor the previous one started");
}

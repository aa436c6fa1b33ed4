#pragma once
// The engine of the writer service. It runs on the service thread only: it loads the
// configuration and starts the shared logger, owns the writer registry and the hidden
// control window, registers every configured event source with the event log, starts
// one writer per source and the REST endpoint, and reconfigures or drops finished
// batches when other threads post to its control window.
//
// Its state is the process-wide state of ServiceState.h (CurrentConfig, Plinthars,
// ControlWindow) plus the two globals below, which belong to the engine alone.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ControlWindow.h"
#include "service/Plinthar.h"

class TPlintharServiceConfig;
class TPlintharServiceEndPoint;

class TPlintharManager {
public:
    // Loads the default configuration file (a failure is logged as a fatal line and
    // raised again), sets the log level, makes the writer registry and the control
    // window on the calling thread, and logs the start lines.
    TPlintharManager();
    // Releases the control window, the writer registry and the configuration; the
    // writers and the endpoint are already gone (ShutDown).
    ~TPlintharManager();
    TPlintharManager(const TPlintharManager&) = delete;
    TPlintharManager& operator=(const TPlintharManager&) = delete;

    // Info lines describing CurrentConfig; the caller holds ConfigLock.
    void LogConfig();
    // One writer per configured source, registered and started, then the endpoint.
    // True when every writer runs and the endpoint listens; a writer that cannot start
    // (no descriptor left for its events, no thread) is logged and its registration
    // removed. Raises for sources the service cannot run (CheckEventSources) and
    // "Duplicates not allowed" for two sources with one writer key.
    bool StartUp();
    // Stops and frees the endpoint, then the writers (removing their registrations); the
    // endpoint goes first, so no request finds the writers gone. With ACarryQueues (a
    // reconfiguration) what a writer could not store is kept, and the next StartUp hands it
    // to the writer of the same key before any producer reaches that writer; without, it is
    // given up and logged, and so is whatever an earlier reconfiguration kept and no writer
    // took.
    void ShutDown(bool ACarryQueues = false);
    // The control window's procedure: WM_RECONFIGURE and WM_BATCH_DONE.
    void ControlWindowProc(const plat::MSG& AMessage);

    // The control window, for the service thread's message loop; null when none
    // could be made.
    plat::ControlWindow* Window() const { return FWindow.get(); }

private:
    void LoadCurrentConfig();
    // WM_RECONFIGURE: shut down, reload the saved configuration and start up again. A
    // configuration that does not come up whole goes back to the one the service ran
    // with, in memory and in the file; raises (the service ends) only when that fails too.
    void Reconfigure();
    bool StartFromConfigFile();
    void GoBackToRunningConfig();

    // Logs and frees what ShutDown kept for writers that no configuration since has named.
    void GiveUpCarried();

    // What the writers of a reconfiguration could not store, by writer key, until the
    // writer of that key in the next configuration takes it.
    struct TCarriedQueue {
        std::string Channel;
        std::string EventSource;
        TQueuedMessages Messages;
    };
    std::map<std::string, TCarriedQueue> FCarried;
    std::unique_ptr<plat::ControlWindow> FWindow;
    // The configuration of the last start-up that came up whole (at first the one the
    // service started with), where a failed reconfiguration goes back to.
    std::unique_ptr<TPlintharServiceConfig> FRunningConfig;
};

// Created by the start handler, freed by the stop handler.
extern std::unique_ptr<TPlintharManager> Engine;
// The engine's endpoint: created and started by StartUp, stopped and freed by ShutDown.
extern std::unique_ptr<TPlintharServiceEndPoint> ActiveEndPoint;

// Registers an event source with the program's message table:
//   HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\<channel>\<source>
//     EventMessageFile = AMessageFile, TypesSupported = 7
// False (nothing logged, LastError set) when the key cannot be made.
bool RegisterMessageFile(const std::string& AChannelName, const std::string& AEventSourceName,
                         const std::string& AMessageFile);
// Removes that registration key; false, with the error line "Failed to Open Key<path>",
// when it does not exist.
bool UnregisterMessageFile(const std::string& AChannelName, const std::string& AEventSourceName);
// The same for many (channel, source) pairs with one write of the registry each; the
// removal logs "Failed to Open Key<path>" for every key that was missing.
bool RegisterMessageFiles(const std::vector<std::pair<std::string, std::string>>& ASources,
                          const std::string& AMessageFile);
bool UnregisterMessageFiles(const std::vector<std::pair<std::string, std::string>>& ASources);

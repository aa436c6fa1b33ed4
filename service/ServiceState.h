#pragma once
// The process-wide state of the writer service, which its engine owns and other
// threads use, and the control messages through which those threads ask the
// service thread to act.
//
// Lock order, for every thread without exception:
//
//   ConfigLock  ->  PlintharsLock  ->  a writer's own lock (inside Write)
//               ->  the logger's lock
//   (A configuration save, service/ConfigSave.h, holds its own lock, one PUT config at a time,
//   before ConfigLock, and takes ConfigLock only to copy and to replace CurrentConfig. A message
//   set's hand-over, service/MessageSetHandOver.h, takes PlintharsLock and ConfigLock one after
//   the other, never one under the other.)
//
// Rules for every thread but the service thread:
//   1. A hand-over to writers holds PlintharsLock from its first lookup in
//      Plinthars until its last TPlinthar::Write has returned, looks every key
//      up afresh and keeps no writer afterwards. So no writer is freed while it
//      is being handed messages: the engine empties and refills the registry
//      under the same lock, and a producer that comes meanwhile sees either no
//      writers or the complete new set. Nothing is logged under PlintharsLock.
//   2. Reading or changing CurrentConfig holds ConfigLock, and no reference to
//      the object is kept after releasing it.
//   3. Requests to the service thread are posted to ControlWindow, never sent.
// Writer threads never take PlintharsLock, so the engine may stop a writer and
// wait for it while holding that lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/PlintharServiceConfig.h"
#include "platform/ControlWindow.h"
#include "service/Plinthar.h"

// Posted by the PUT "CONFIG" route after it saved the new configuration.
constexpr uint32_t WM_RECONFIGURE = plat::WM_USER + 1;
// Posted by a batch player whose batch is over: wParam is its Tag, a signed
// 32-bit value widened with its sign (see BatchDoneWParam / TagOfBatchDone).
constexpr uint32_t WM_BATCH_DONE = plat::WM_USER + 2;

// PUT "CONFIG" asks for a reconfiguration through this, not by posting itself:
// requests that come while one is pending fold into it, so a burst of PUTs
// restarts the service once, from the file the last of them saved, instead of
// once per answer. The service thread takes the request before it reads the
// file; a configuration saved after that posts anew.
void PostReconfigure(plat::HWND AControlWindow);
// Service thread, on WM_RECONFIGURE, before the file is read: the request is taken.
void TakeReconfigureRequest();
// Whether a reconfiguration was asked for since the last one was taken.
bool ReconfigurePending();

inline plat::WPARAM BatchDoneWParam(int32_t ATag) { return static_cast<plat::WPARAM>(static_cast<intptr_t>(ATag)); }

// The receiver's reading: the low 32 bits as a signed value (-7 stays -7).
inline int32_t TagOfBatchDone(plat::WPARAM AWParam) {
    return static_cast<int32_t>(static_cast<uint32_t>(AWParam & 0xFFFFFFFFu));
}

// The writer registry: exactly one writer per configured event source, by
// writer key ("Application/Sim", WriterKey of core/EventSource.h; compared
// exactly, case counts). It owns its writers; whoever
// clears it or removes a writer must have stopped that writer with a wait.
class TPlintharDictionary {
public:
    TPlintharDictionary() = default;
    ~TPlintharDictionary();
    TPlintharDictionary(const TPlintharDictionary&) = delete;
    TPlintharDictionary& operator=(const TPlintharDictionary&) = delete;

    // Raises "Duplicates not allowed" when the key is already there.
    TPlinthar& Add(const std::string& AKey, std::unique_ptr<TPlinthar> AWriter);
    // The writer of AKey, or nullptr.
    TPlinthar* Find(std::string_view AKey) const;
    int32_t Count() const { return static_cast<int32_t>(FWriters.size()); }
    // Every writer, in the registry's own order.
    void ForEach(const std::function<void(const std::string& AKey, TPlinthar& AWriter)>& AVisit) const;
    // Frees every writer.
    void Clear();

private:
    std::map<std::string, std::unique_ptr<TPlinthar>, std::less<>> FWriters;
};

// The configuration the service runs with; guarded by ConfigLock.
extern std::unique_ptr<TPlintharServiceConfig> CurrentConfig;
extern std::recursive_mutex ConfigLock;
// *CurrentConfig, or raises "The service has no configuration loaded". Under ConfigLock.
TPlintharServiceConfig& LoadedConfig();
// A copy of it, made under ConfigLock (taken here).
TPlintharServiceConfig LoadedConfigCopy();
// The writer registry; guarded by PlintharsLock.
extern std::unique_ptr<TPlintharDictionary> Plinthars;
extern std::recursive_mutex PlintharsLock;
// Set while the engine shuts the endpoint and the writers down (a stop or a reconfiguration),
// reset when it starts the next endpoint: a request that waits for room or for writers ends
// its wait on it, so that the endpoint's stop, which waits for running requests, is not held.
plat::ManualResetEvent& ShuttingDownEvent();
// The engine's hidden window on the service thread; written once by the engine
// before any other thread can reach it, read only afterwards.
extern plat::HWND ControlWindow;

#include "service/ServiceState.h"

#include <atomic>

#include "core/Exceptions.h"

std::unique_ptr<TPlintharServiceConfig> CurrentConfig;
std::recursive_mutex ConfigLock;
std::unique_ptr<TPlintharDictionary> Plinthars;
std::recursive_mutex PlintharsLock;
plat::HWND ControlWindow = 0;

TPlintharServiceConfig& LoadedConfig() {
    if (!CurrentConfig) throw Exception("The service has no configuration loaded");
    return *CurrentConfig;
}

TPlintharServiceConfig LoadedConfigCopy() {
    std::lock_guard lock(ConfigLock);
    return LoadedConfig();
}

plat::ManualResetEvent& ShuttingDownEvent() {
    // Never destroyed: requests may still wait on it while the process exits.
    static plat::ManualResetEvent* const event = new plat::ManualResetEvent();
    return *event;
}

namespace {
// The window a request is pending for, 0 for none. Kept per window so that a stale
// request for a window that is gone (an engine made again) never swallows the requests
// for the new one.
std::atomic<plat::HWND> GReconfigurePendingFor{0};
}  // namespace

void PostReconfigure(plat::HWND AControlWindow) {
    if (GReconfigurePendingFor.exchange(AControlWindow) == AControlWindow)
        return;  // the pending one reads the file this request saved
    if (!plat::PostMessage(AControlWindow, WM_RECONFIGURE, 0, 0))
        GReconfigurePendingFor.compare_exchange_strong(AControlWindow, 0);  // none takes it: the next one tries
}

void TakeReconfigureRequest() { GReconfigurePendingFor = 0; }

bool ReconfigurePending() { return GReconfigurePendingFor != 0; }

TPlintharDictionary::~TPlintharDictionary() = default;

TPlinthar& TPlintharDictionary::Add(const std::string& AKey, std::unique_ptr<TPlinthar> AWriter) {
    auto [position, added] = FWriters.try_emplace(AKey, std::move(AWriter));
    if (!added) throw Exception("Duplicates not allowed");
    return *position->second;
}

TPlinthar* TPlintharDictionary::Find(std::string_view AKey) const {
    auto found = FWriters.find(AKey);
    return found == FWriters.end() ? nullptr : found->second.get();
}

void TPlintharDictionary::ForEach(const std::function<void(const std::string&, TPlinthar&)>& AVisit) const {
    for (const auto& [key, writer] : FWriters) AVisit(key, *writer);
}

void TPlintharDictionary::Clear() { FWriters.clear(); }

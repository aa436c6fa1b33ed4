#include "service/ServiceState.h"

#include <atomic>

#include "core/Exceptions.h"

std::unique_ptr<TPlintharServiceConfig> CurrentConfig;
std::recursive_mutex ConfigLock;
std::unique_ptr<TPlintharDictionary> Plinthars;
std::recursive_mutex PlintharsLock;
plat::HWND ControlWindow = 0;

namespace {
std::atomic<bool> GReconfigurePending{false};
}

void PostReconfigure(plat::HWND AControlWindow)
{
    if (GReconfigurePending.exchange(true))
        return;  // the pending one reads the file this request saved
    if (!plat::PostMessage(AControlWindow, WM_RECONFIGURE, 0, 0))
        GReconfigurePending = false;  // no window takes it: the next request tries again
}

void TakeReconfigureRequest()
{
    GReconfigurePending = false;
}

bool ReconfigurePending()
{
    return GReconfigurePending;
}

TPlintharDictionary::~TPlintharDictionary() = default;

TPlinthar& TPlintharDictionary::Add(const std::string& AKey, std::unique_ptr<TPlinthar> AWriter)
{
    auto [position, added] = FWriters.try_emplace(AKey, std::move(AWriter));
    if (!added)
        throw Exception("Duplicates not allowed");
    return *position->second;
}

TPlinthar* TPlintharDictionary::Find(std::string_view AKey) const
{
    auto found = FWriters.find(AKey);
    return found == FWriters.end() ? nullptr : found->second.get();
}

void TPlintharDictionary::ForEach(const std::function<void(const std::string&, TPlinthar&)>& AVisit) const
{
    for (const auto& [key, writer] : FWriters)
        AVisit(key, *writer);
}

void TPlintharDictionary::Clear()
{
    FWriters.clear();
}

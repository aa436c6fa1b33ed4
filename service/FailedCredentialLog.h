#pragma once
// The error lines of failed credential checks, at most the endpoint's FailedCredentialLines per
// remote address in each FailedCredentialInterval (TEndPointLimits). A client guessing
// passwords as fast as it can would otherwise write the disk full through the service log;
// what is left out is counted and told in one line when the address's interval has ended:
//   "4711 more failed credential checks from 192.0.2.7 were not logged"
// Only FailedCredentialAddresses addresses are told apart; beyond them every other address
// shares one count, told as "from other addresses", so the table stays bounded whatever a
// client sends from.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "service/EndPointLimits.h"

class TFailedCredentialLog {
public:
    using TClock = std::chrono::steady_clock;

    // Holds to the failed-credential limits of ALimits. AWrite receives each line let through
    // and each summary (the error log by default); ANow is the clock, which tests move on
    // instead of waiting.
    explicit TFailedCredentialLog(const TEndPointLimits& ALimits, std::function<void(const std::string&)> AWrite = {},
                                  std::function<TClock::time_point()> ANow = {});

    // Writes ALine, the failed check of a request from AAddress, unless its address has had its
    // lines for this interval; then only counts it.
    void Log(const std::string& AAddress, const std::string& ALine);
    // Tells the counts of every interval that has ended and forgets those addresses.
    void Sweep();
    // Tells every count now, ended or not (when the endpoint stops).
    void Flush();

private:
    struct TEntry {
        TClock::time_point Start;
        int Logged = 0;
        uint64_t Left = 0;
    };
    void Tell(const std::string& AAddress, TEntry& AEntry);
    void SweepLocked(TClock::time_point ANow, bool AAll);

    const int FLinesPerInterval;
    const TClock::duration FInterval;
    const size_t FMaxAddresses;
    std::function<void(const std::string&)> FWrite;
    std::function<TClock::time_point()> FNow;
    std::mutex FMutex;
    std::unordered_map<std::string, TEntry> FEntries;
    TEntry FOthers;
    bool FOthersUsed = false;
    TClock::time_point FNextSweep{};
};

#pragma once
// What the benchmarks print beside their figures: durations in seconds and the machine's load.
#include <chrono>
#include <fstream>
#include <string>

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration ADuration) {
    return std::chrono::duration<double>(ADuration).count();
}

// The load averages of the last 1, 5 and 15 minutes, as /proc/loadavg gives them ("0.52 0.61 0.70").
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace bench

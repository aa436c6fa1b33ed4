// Loading a message-list file whose root holds deeply nested elements of a prefixed name
// (<p:a> under xmlns:p), beside the same file with unprefixed names: the console loads
// lists on its window thread, so a load that grew with the square of the depth froze it.
//
//   build/default/bench/manager/bench_manager_NestedNames [deepest levels]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchFigures.h"
#include "core/EventLogMessage.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int Runs = 3;

void WriteNested(const std::string& AFileName, int ADepth, const std::string& AName) {
    std::ofstream file(AFileName, std::ios::binary | std::ios::trunc);
    file << "<EventLogMessages xmlns:p=\"urn:p\">";
    for (int i = 0; i < ADepth; ++i) file << '<' << AName << '>';
    for (int i = 0; i < ADepth; ++i) file << "</" << AName << '>';
    file << "</EventLogMessages>";
}

// Best of the runs, in seconds.
double BestLoad(const std::string& AFileName) {
    double best = 1e9;
    for (int run = 0; run < Runs; ++run) {
        const auto start = TClock::now();
        TEventLogMessageList list;
        list.LoadFromFile(AFileName);
        best = std::min(best, bench::Seconds(TClock::now() - start));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int deepest = argc > 1 ? std::atoi(argv[1]) : 80000;
    const std::string folder = (std::filesystem::temp_directory_path() / "plinthar-bench-nested").string();
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/nested.xml";

    std::printf("load average: %s\n", bench::LoadAverage().c_str());
    std::printf("%10s %14s %14s %8s\n", "levels", "<a> (ms)", "<p:a> (ms)", "ratio");
    for (int depth = deepest / 8; depth <= deepest; depth *= 2) {
        WriteNested(file, depth, "a");
        const double plain = BestLoad(file);
        WriteNested(file, depth, "p:a");
        const double prefixed = BestLoad(file);
        std::printf("%10d %14.1f %14.1f %7.2fx\n", depth, plain * 1000, prefixed * 1000, prefixed / plain);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

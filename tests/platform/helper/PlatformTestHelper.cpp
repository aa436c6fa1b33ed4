// The second process of the platform tests.
//
//   platform_test_helper hold <file>              open <file> unshared, print "held",
//                                                 keep it until stdin reaches its end
//   platform_test_helper regwrite <prefix> <n>    write DWORD values <prefix>0..<prefix>n-1
//                                                 to HKLM\Software\Concurrent (the machine
//                                                 root comes from PLINTHAR_ROOT)
//
// Exit code 0 on success, 1 with the reason on stderr otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ExclusiveFile.h"
#include "platform/Registry.h"
#include "platform/SysError.h"

namespace {

int Hold(const std::string& path) {
    plat::ExclusiveFile file;
    if (!file.Open(path, true)) {
        std::fprintf(stderr, "open %s: %s\n", path.c_str(), plat::SysErrorMessage(plat::LastError()).c_str());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    return 0;
}

int RegWrite(const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
        if (!plat::RegWriteDword(plat::RegHive::LocalMachine, "Software\\Concurrent", prefix + std::to_string(i),
                                 static_cast<uint32_t>(i))) {
            std::fprintf(stderr, "write %s%d: %s\n", prefix.c_str(), i,
                         plat::SysErrorMessage(plat::LastError()).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 3) return Hold(argv[2]);
    if (command == "regwrite" && argc == 4) return RegWrite(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s hold <file> | regwrite <prefix> <count>\n", argv[0]);
    return 1;
}

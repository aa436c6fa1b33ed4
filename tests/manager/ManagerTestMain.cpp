// The console tests' entry point: one offscreen application for the whole
// program, a private machine root and a passphrase file of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ManagerTestSupport.h"
#include "manager/ManagerApplication.h"

namespace {
constexpr char TestPassphrase[] = "plinthar-test-passphrase-0123456789abc";  // 38 bytes
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("PLINTHAR_ROOT", manager_test::MachineRootFolder().c_str(), 1);
    const std::string passphrase = manager_test::MakeTestFolder("plinthar-manager-passphrase") + "/passphrase";
    std::ofstream(passphrase, std::ios::binary) << TestPassphrase;
    ::setenv("PLINTHAR_PASSPHRASE_FILE", passphrase.c_str(), 1);

    TManagerApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

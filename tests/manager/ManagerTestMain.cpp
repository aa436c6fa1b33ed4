// The console tests' entry point: one offscreen application for the whole
// program and a private machine root (the passphrase file is the core tests'
// own, core/TestPassphrase.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "ManagerTestSupport.h"
#include "manager/ManagerApplication.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("PLINTHAR_ROOT", manager_test::MachineRootFolder().c_str(), 1);

    TManagerApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

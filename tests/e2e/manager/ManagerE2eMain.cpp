// The console's end-to-end tests: one offscreen application for the whole program.
// Each test gives the console a machine root and passphrase file of its own (the same
// passphrase file as the service it starts).
#include <gtest/gtest.h>

#include <cstdlib>

#include "manager/ManagerApplication.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TManagerApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

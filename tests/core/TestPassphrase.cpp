/*
 * Registers, during static initialization, a gtest global environment whose SetUp writes the test
 * passphrase to a file in a per-process test folder and sets PLINTHAR_PASSPHRASE_FILE to that file
 * before any test runs.
 */
#include "TestPassphrase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

class TTestPassphraseEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string file = TestPassphraseFile();
        std::ofstream(file, std::ios::binary) << TestPassphraseText;
        ::setenv("PLINTHAR_PASSPHRASE_FILE", file.c_str(), 1);
    }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TTestPassphraseEnvironment);

}  // namespace

std::string TestPassphraseFile() {
    static const std::string file = MakeTestFolder("plinthar-passphrase") + "/passphrase";
    return file;
}

#pragma once
// The core tests encrypt under a passphrase of their own: before any test
// runs, PLINTHAR_PASSPHRASE_FILE names a private file holding these bytes, so
// no test ever makes or reads the machine's real passphrase.

#include <string>
#include <string_view>

#include "support/TempFolder.h"

inline constexpr std::string_view TestPassphraseText = "plinthar-test-passphrase-0123456789abc";

// The file the tests' process reads its passphrase from.
std::string TestPassphraseFile();

// The tests' own folders, kept until the process ends.
using testsupport::MakeTestFolder;

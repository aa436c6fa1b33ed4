#include "TestPassphrase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

// Folders are removed when the process that made them ends, also through
// std::exit in a death test's child; a forked child skips its parent's.
class TTestFolders {
public:
  ~TTestFolders() {
    std::error_code ec;
    for (const auto& [owner, folder] : FFolders) {
      if (owner == ::getpid()) std::filesystem::remove_all(folder, ec);
    }
  }
  void Add(std::string AFolder) {
    std::lock_guard guard(FLock);
    FFolders.emplace_back(::getpid(), std::move(AFolder));
  }

private:
  std::mutex FLock;
  std::vector<std::pair<pid_t, std::string>> FFolders;
};

TTestFolders& Folders() {
  static TTestFolders folders;
  return folders;
}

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

std::string MakeTestFolder(std::string_view APrefix) {
  std::string name = (std::filesystem::temp_directory_path() / (std::string(APrefix) + "-XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
  Folders().Add(name);
  return name;
}

std::string TestPassphraseFile() {
  static const std::string file = MakeTestFolder("plinthar-passphrase") + "/passphrase";
  return file;
}

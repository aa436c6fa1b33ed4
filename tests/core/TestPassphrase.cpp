#include "TestPassphrase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

class TTestPassphraseEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    const std::string file = TestPassphraseFile();
    std::ofstream(file, std::ios::binary) << TestPassphraseText;
    ::setenv("PLINTHAR_PASSPHRASE_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    for (const std::string& folder : Folders()) std::filesystem::remove_all(folder, ec);
  }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TTestPassphraseEnvironment);

}  // namespace

std::string MakeTestFolder(std::string_view APrefix) {
  static std::mutex lock;
  std::string name = (std::filesystem::temp_directory_path() / (std::string(APrefix) + "-XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
  std::lock_guard guard(lock);
  Folders().push_back(name);
  return name;
}

std::string TestPassphraseFile() {
  static const std::string file = MakeTestFolder("plinthar-passphrase") + "/passphrase";
  return file;
}

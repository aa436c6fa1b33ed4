/*
 * Makes unique folders with mkdtemp under the system temporary folder. A TTempFolder removes its
 * folder in its destructor. MakeTestFolder's folders go into a function-local static registry that
 * removes them when it is destroyed at process exit, but only those recorded with the exiting
 * process's pid, so a forked child leaves its parent's alone.
 */
#include "support/TempFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

std::filesystem::path MakeFolder(std::string_view APrefix) {
    // mkdtemp overwrites the trailing six X characters in place, so afterwards the buffer holds
    // the final path.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(APrefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

// The folders of MakeTestFolder with the process that made each.
class TProcessFolders {
public:
    ~TProcessFolders() {
        std::error_code ignored;
        for (const auto& [owner, folder] : FFolders) {
            // Entries copied into a forked child keep the parent's pid and are skipped there.
            if (owner == ::getpid()) std::filesystem::remove_all(folder, ignored);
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

TProcessFolders& ProcessFolders() {
    static TProcessFolders folders;
    return folders;
}

}  // namespace

TTempFolder::TTempFolder(std::string_view APrefix) : FPath(MakeFolder(APrefix)) {}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::string MakeTestFolder(std::string_view APrefix) {
    std::string folder = MakeFolder(APrefix).string();
    ProcessFolders().Add(folder);
    return folder;
}

}  // namespace testsupport

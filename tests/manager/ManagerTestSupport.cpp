#include "ManagerTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>


namespace manager_test {

namespace {

// Folders are removed when the process that made them ends.
class TTestFolders {
public:
    ~TTestFolders() {
        std::error_code ec;
        for (const auto& [owner, folder] : FFolders)
            if (owner == ::getpid()) std::filesystem::remove_all(folder, ec);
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

}  // namespace

std::string MakeTestFolder(const std::string& APrefix) {
    std::string name = (std::filesystem::temp_directory_path() / (APrefix + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + name);
    Folders().Add(name);
    return name;
}

std::string MachineRootFolder() {
    static const std::string root = MakeTestFolder("plinthar-manager-root");
    return root;
}

TAnsweredBoxes::TAnsweredBoxes() {
    TMessageBoxes::SetResponder([this](TMessageBoxKind AKind, const std::string& AText) {
        FBoxes.push_back({AKind, AText});
        return AKind == TMessageBoxKind::mbConfirmation && FConfirmAnswer;
    });
}

TAnsweredBoxes::~TAnsweredBoxes() { TMessageBoxes::SetResponder({}); }

std::vector<std::string> TAnsweredBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const TBox& box : FBoxes) texts.push_back(box.Text);
    return texts;
}

void ClearFormSettings() {
    std::error_code ec;
    std::filesystem::remove_all(MachineRootFolder() + "/Users", ec);
}

}  // namespace manager_test

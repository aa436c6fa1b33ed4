/*
 * Sets up the state that all console tests share: one machine root folder for the whole process,
 * per-user form settings that can be wiped, and message boxes answered by code. While a
 * TAnsweredBoxes lives, it replaces the real boxes through TMessageBoxes' responder hooks.
 */
#include "ManagerTestSupport.h"

#include <filesystem>

namespace manager_test {

std::string MachineRootFolder() {
    // The static makes the folder once, on first use, and every later call returns that same path.
    static const std::string root = MakeTestFolder("plinthar-manager-root");
    return root;
}

TAnsweredBoxes::TAnsweredBoxes() {
    TMessageBoxes::SetResponder([this](TMessageBoxKind AKind, const std::string& AText) {
        FBoxes.push_back({AKind, AText});
        // Only a confirmation box gets the set answer; every other kind gets false.
        return AKind == TMessageBoxKind::mbConfirmation && FConfirmAnswer;
    });
    TMessageBoxes::SetSaveResponder([this](const std::string& AText) {
        FBoxes.push_back({TMessageBoxKind::mbSaveQuestion, AText});
        return FSaveAnswer;
    });
}

TAnsweredBoxes::~TAnsweredBoxes() {
    // Clearing both responders makes boxes after this object's life go back to showing.
    TMessageBoxes::SetSaveResponder({});
    TMessageBoxes::SetResponder({});
}

std::vector<std::string> TAnsweredBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const TBox& box : FBoxes) texts.push_back(box.Text);
    return texts;
}

void ClearFormSettings() {
    std::error_code ec;
    // The error code absorbs failures such as the folder not existing yet.
    std::filesystem::remove_all(MachineRootFolder() + "/Users", ec);
}

}  // namespace manager_test

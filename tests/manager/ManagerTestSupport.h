#pragma once
// What the console tests share: one application object for the whole program
// (made by ManagerTestMain.cpp, offscreen), a private machine root and
// passphrase file for the process, and message boxes answered by the test.
//
//   TAnsweredBoxes boxes;            // every box is recorded instead of shown
//   boxes.SetConfirmAnswer(false);   // questions answered "No"
//   boxes.SetSaveAnswer(TSaveChoice::scDiscard);  // "save first?" answered "Discard"
//   ... drive the dialog ...
//   EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"You must select a category."}));

#include <string>
#include <vector>

#include "manager/MessageBoxes.h"
#include "support/TempFolder.h"

namespace manager_test {

// The machine root of this test process (PLINTHAR_ROOT), made before any test runs.
std::string MachineRootFolder();

// A fresh empty folder, removed when the process ends.
using testsupport::MakeTestFolder;

// Records every message box while it lives; confirmations and save questions
// (kind mbSaveQuestion) get the set answers.
class TAnsweredBoxes {
public:
    struct TBox {
        TMessageBoxKind Kind;
        std::string Text;
    };

    TAnsweredBoxes();
    ~TAnsweredBoxes();
    TAnsweredBoxes(const TAnsweredBoxes&) = delete;
    TAnsweredBoxes& operator=(const TAnsweredBoxes&) = delete;

    void SetConfirmAnswer(bool AYes) { FConfirmAnswer = AYes; }
    void SetSaveAnswer(TSaveChoice AChoice) { FSaveAnswer = AChoice; }
    const std::vector<TBox>& Boxes() const { return FBoxes; }
    std::vector<std::string> Texts() const;
    void Clear() { FBoxes.clear(); }

private:
    std::vector<TBox> FBoxes;
    bool FConfirmAnswer = true;
    TSaveChoice FSaveAnswer = TSaveChoice::scCancel;
};

// Removes the per-user dialog settings, so a test starts with none remembered.
void ClearFormSettings();

}  // namespace manager_test

#pragma once
// Every message box of the console: errors, information and Yes/No questions.
// One place, so that tests answer the boxes instead of a person:
//   TMessageBoxes::SetResponder([](auto kind, auto& text) { return true; });

#include <functional>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

enum class TMessageBoxKind { mbError, mbInformation, mbConfirmation, mbSaveQuestion };

// The answers to a question whether to save changes first.
enum class TSaveChoice { scSave, scDiscard, scCancel };

class TMessageBoxes {
public:
    TMessageBoxes() = delete;

    // Called instead of showing a box; its result answers a confirmation
    // (true = Yes) and is ignored for the other kinds.
    using TResponder = std::function<bool(TMessageBoxKind AKind, const std::string& AText)>;
    // Called instead of showing a save question; without one, a set TResponder
    // is told of the question (as mbSaveQuestion) and it is answered scCancel,
    // which loses nothing.
    using TSaveResponder = std::function<TSaveChoice(const std::string& AText)>;

    // A critical box with one OK button.
    static void ShowError(QWidget* AParent, const std::string& AText);
    // An information box with one OK button.
    static void ShowInformation(QWidget* AParent, const std::string& AText);
    // A question with the buttons Yes and No; true for Yes.
    static bool Confirm(QWidget* AParent, const std::string& AText);
    // A question with the buttons Save, Discard and Cancel (Esc); Save is the default.
    static TSaveChoice AskToSave(QWidget* AParent, const std::string& AText);
    // The box AskToSave shows, not yet shown (the screenshots draw it).
    static std::unique_ptr<QMessageBox> MakeSaveQuestion(QWidget* AParent, const std::string& AText);

    // An empty responder shows real boxes again.
    static void SetResponder(TResponder AResponder);
    static void SetSaveResponder(TSaveResponder AResponder);

private:
    static bool Show(TMessageBoxKind AKind, QWidget* AParent, const std::string& AText);
};

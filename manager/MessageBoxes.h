#pragma once
// Every message box of the console: errors, information and Yes/No questions.
// One place, so that tests answer the boxes instead of a person:
//   TMessageBoxes::SetResponder([](auto kind, auto& text) { return true; });

#include <functional>
#include <string>

class QWidget;

enum class TMessageBoxKind { mbError, mbInformation, mbConfirmation };

class TMessageBoxes {
public:
    TMessageBoxes() = delete;

    // Called instead of showing a box; its result answers a confirmation
    // (true = Yes) and is ignored for the other kinds.
    using TResponder = std::function<bool(TMessageBoxKind AKind, const std::string& AText)>;

    // A critical box with one OK button.
    static void ShowError(QWidget* AParent, const std::string& AText);
    // An information box with one OK button.
    static void ShowInformation(QWidget* AParent, const std::string& AText);
    // A question with the buttons Yes and No; true for Yes.
    static bool Confirm(QWidget* AParent, const std::string& AText);

    // An empty responder shows real boxes again.
    static void SetResponder(TResponder AResponder);

private:
    static bool Show(TMessageBoxKind AKind, QWidget* AParent, const std::string& AText);
};

// The five message dialogs, each with a choice an operator would make.
#include <QComboBox>
#include <QLineEdit>

#include "Screenshots.h"
#include "manager/CategorySelect.h"
#include "manager/MessageEdit.h"
#include "manager/MessageIDSelect.h"
#include "manager/MessageTypeSelect.h"
#include "manager/MsgClassSelect.h"

namespace {

// Picks AIndex in the combo box whose object name is ACombo; the dialog must have such a combo,
// since the result of findChild is used at once.
void Choose(QWidget& ADialog, const char* ACombo, int AIndex) {
    ADialog.findChild<QComboBox*>(ACombo)->setCurrentIndex(AIndex);
}

// Each dialog lives in its own block, so it is destroyed before the next one is built.
const bool registered = RegisterScene("MessageDialogs", [](const std::string& AFolder) {
    {
        TfmMsgClassSelect dialog;
        dialog.findChild<QLineEdit*>("ebMsgClass")->setText("Failed Logins");
        SaveWindowImage(dialog, AFolder, "MsgClassSelect");
    }
    {
        TfmMessageTypeSelect dialog;
        Choose(dialog, "cbMessageType", 3);
        SaveWindowImage(dialog, AFolder, "MessageTypeSelect");
    }
    {
        TfmCategorySelect dialog;
        Choose(dialog, "cbCategory", 24);
        SaveWindowImage(dialog, AFolder, "CategorySelect");
    }
    {
        TfmMessageIDSelect dialog;
        Choose(dialog, "cbMessageID", 11);
        SaveWindowImage(dialog, AFolder, "MessageIDSelect");
    }
    {
        // Declared before the dialog, so the message the editor gets by pointer outlives it.
        TEventLogMessage message;
        message.SetMsgClass("Failed Logins");
        message.SetMessageType(16);
        message.SetCategory(3);
        message.SetMessageID(0xC002100B);
        message.SetLogMessage("An account failed to log on: user jsmith from 10.20.4.17 (bad password)");
        TfmMessageEdit dialog(nullptr, &message);
        SaveWindowImage(dialog, AFolder, "MessageEdit");
    }
});

}  // namespace

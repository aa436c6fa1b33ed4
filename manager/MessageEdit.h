#pragma once
// "Event Log Message": composes a new message or edits one. The dialog works
// on its own copy and never changes the message it was given:
//   TfmMessageEdit dialog(this, &list[row]);
//   if (dialog.exec() == QDialog::Accepted) list.SetListItem(row, dialog.EventLogMessage());
// A new message (none given) opens with the choices accepted last, kept under
// "MessageEdit" ("MessageType", "Category": indexes; "MessageID": the
// identifier in decimal).

#include "core/EventLogMessage.h"
#include "manager/BaseModalForm.h"

class QComboBox;
class QLineEdit;

class TfmMessageEdit : public TfmBaseModalForm {
    Q_OBJECT

public:
    explicit TfmMessageEdit(QWidget* AOwner = nullptr, const TEventLogMessage* AEventLogMessage = nullptr);

    // The dialog's copy: its message class and destinations are those of the
    // message given, the rest is what the operator chose.
    const TEventLogMessage& EventLogMessage() const { return FEventLogMessage; }

    bool AcceptDialog() override;

private:
    void RestoreChoices();
    void ShowMessage(const TEventLogMessage& AMessage);
    void StoreChoices();

    QComboBox* cbMessageType;
    QComboBox* cbCategory;
    QComboBox* cbMessageID;
    QLineEdit* ebLogMessage;
    TEventLogMessage FEventLogMessage;
};

#pragma once
// "Msg Class": the operator types the message class that every selected
// message of the main window gets. Remembers nothing.

#include <string>

#include "manager/BaseModalForm.h"

class QLineEdit;

class TfmMsgClassSelect : public TfmBaseModalForm {
    Q_OBJECT

public:
    explicit TfmMsgClassSelect(QWidget* AOwner = nullptr);

    // The typed text without blanks or control characters at its ends.
    const std::string& MsgClass() const { return FMsgClass; }

    bool AcceptDialog() override;

private:
    QLineEdit* ebMsgClass;
    std::string FMsgClass;
};

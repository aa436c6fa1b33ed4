#pragma once
// "Message ID": the operator picks the message identifier that every selected
// message of the main window gets, and sees its severity, facility and
// message code. The choice is remembered as "MessageID"/"SelectedIndex" when
// the dialog is accepted.

#include <cstdint>

#include "manager/ChoiceSelect.h"

class QLabel;

class TfmMessageIDSelect : public TfmChoiceSelect {
    Q_OBJECT

public:
    explicit TfmMessageIDSelect(QWidget* AOwner = nullptr);

    // The chosen identifier: 4096 for "Message ID  0".
    uint32_t MessageID() const { return Choice(); }

    void cbMessageIDChange();

private:
    // 0x40011005 => "Informational", "Runtime", "0x1005".
    void ShowDetails(uint32_t AMessageID);
    void ClearDetails();
    // A value label is read as its caption and its value: "Severity: Error".
    static void SetDetail(QLabel* AValue, const char* ACaption, const QString& AText);

    QComboBox* cbMessageID;
    QLabel* lbSeverity;
    QLabel* lbFacility;
    QLabel* lbFacilityCode;
};

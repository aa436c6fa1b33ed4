#pragma once
// "Message Type": the operator picks the message type that every selected
// message of the main window gets. The choice is remembered as
// "MessageType"/"SelectedIndex" when the dialog is accepted.

#include <cstdint>

#include "manager/ChoiceSelect.h"

class TfmMessageTypeSelect : public TfmChoiceSelect {
    Q_OBJECT

public:
    explicit TfmMessageTypeSelect(QWidget* AOwner = nullptr);

    // The chosen type's value: 0, 1, 2, 4, 8 or 16.
    uint32_t MessageType() const { return Choice(); }
};

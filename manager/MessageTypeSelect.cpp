/*
 * Picks a message type through the shared choice dialog, with the type list as its only control.
 */
#include "manager/MessageTypeSelect.h"

#include "manager/MessageChoiceLists.h"

TfmMessageTypeSelect::TfmMessageTypeSelect(QWidget* AOwner)
    : TfmChoiceSelect(
          AOwner,
          {"Message Type", "Select Message Type", "cbMessageType", "Message Type", "You must select a message type."},
          TMessageChoiceLists::FillMessageTypes) {
    LayOutListAlone(120);
}

#include "manager/MessageTypeSelect.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "core/Utilities.h"
#include "manager/MessageBoxes.h"
#include "manager/MessageChoiceLists.h"

namespace {
constexpr char FormName[] = "MessageType";
constexpr char SelectedIndex[] = "SelectedIndex";
}  // namespace

TfmMessageTypeSelect::TfmMessageTypeSelect(QWidget* AOwner) : TfmBaseModalForm(AOwner) {
    setWindowTitle("Message Type");
    gbModal->setTitle("Select Message Type");
    cbMessageType = new QComboBox(gbModal);
    cbMessageType->setObjectName("cbMessageType");
    cbMessageType->setAccessibleName("Message Type");
    auto* layout = new QVBoxLayout(gbModal);
    layout->addWidget(cbMessageType);
    layout->addStretch(1);
    SetClientSize(300, 120);

    TMessageChoiceLists::FillMessageTypes(cbMessageType);
    TMessageChoiceLists::SelectStoredIndex(cbMessageType, FormName, SelectedIndex);
}

bool TfmMessageTypeSelect::AcceptDialog() {
    if (cbMessageType->currentIndex() < 0) {
        TMessageBoxes::ShowError(this, "You must select a message type.");
        return false;
    }
    FMessageType = TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(cbMessageType));
    TMessageChoiceLists::StoreSelectedIndex(cbMessageType, FormName, SelectedIndex);
    return true;
}

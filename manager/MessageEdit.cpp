/*
 * Edits a private copy of an event log message in a dialog with three combo boxes and a text line.
 * The constructor fills the lists, restores the last accepted choices and then lets a given
 * message override them. AcceptDialog checks that each list has a choice and the text is not
 * blank, writes them into the copy and stores the choices.
 */
#include "manager/MessageEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "core/BlankText.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"
#include "manager/LabelledControls.h"
#include "manager/LineEditSetup.h"
#include "manager/MessageBoxes.h"
#include "manager/MessageChoiceLists.h"

namespace {

constexpr char FormName[] = "MessageEdit";
constexpr char MessageTypeValue[] = "MessageType";
constexpr char CategoryValue[] = "Category";
constexpr char MessageIDValue[] = "MessageID";

// Returns false so that AcceptDialog can refuse and show the reason in one statement, keeping the
// dialog open.
bool Refuse(QWidget* ADialog, const char* AReason) {
    TMessageBoxes::ShowError(ADialog, AReason);
    return false;
}

}  // namespace

TfmMessageEdit::TfmMessageEdit(QWidget* AOwner, const TEventLogMessage* AEventLogMessage)
    : TfmBaseModalForm(AOwner), FEventLogMessage(AEventLogMessage ? *AEventLogMessage : TEventLogMessage()) {
    setWindowTitle("Event Log Message");
    gbModal->setTitle("Message Detail");
    auto* layout = new QGridLayout(pnModal);
    layout->setHorizontalSpacing(12);
    // Puts the caption in row ARow and its control in row ARow+1 with the same span. The log
    // message's caption sits in row 2 and its line edit in row 3, across all three columns.
    const auto addLabelled = [&](QWidget* AControl, const char* AName, const char* ACaption, int ARow, int AColumn,
                                 int AColumnSpan) {
        AControl->setObjectName(AName);
        layout->addWidget(BuddyLabel(ACaption, AControl), ARow, AColumn, 1, AColumnSpan);
        layout->addWidget(AControl, ARow + 1, AColumn, 1, AColumnSpan);
    };
    cbMessageType = new QComboBox(pnModal);
    addLabelled(cbMessageType, "cbMessageType", "Event Log Message Type", 0, 0, 1);
    cbCategory = new QComboBox(pnModal);
    addLabelled(cbCategory, "cbCategory", "Category", 0, 1, 1);
    cbMessageID = new QComboBox(pnModal);
    addLabelled(cbMessageID, "cbMessageID", "Message ID", 0, 2, 1);
    ebLogMessage = new QLineEdit(pnModal);
    AllowAnyLength(ebLogMessage);
    addLabelled(ebLogMessage, "ebLogMessage", "Log Message", 2, 0, 3);
    // The three lists get equal widths.
    for (int column = 0; column < 3; ++column) layout->setColumnStretch(column, 1);
    // Row 4, below the last field, takes the extra height, so the fields stay together at the top.
    layout->setRowStretch(4, 1);
    SetClientSize(640, 190);

    TMessageChoiceLists::FillMessageTypes(cbMessageType);
    TMessageChoiceLists::FillCategories(cbCategory);
    TMessageChoiceLists::FillMessageIDs(cbMessageID);
    // This comes before ShowMessage so that a given message's own values win over the remembered
    // ones.
    RestoreChoices();
    if (AEventLogMessage) ShowMessage(FEventLogMessage);
}

void TfmMessageEdit::RestoreChoices() {
    TMessageChoiceLists::SelectStoredIndex(cbMessageType, FormName, MessageTypeValue);
    TMessageChoiceLists::SelectStoredIndex(cbCategory, FormName, CategoryValue);
    // The identifier is restored by its value text, not its index, matching how StoreChoices
    // writes it.
    TMessageChoiceLists::SelectValueText(cbMessageID, TUtilities::GetFormKey(FormName, MessageIDValue));
    // A missing or unmatched stored identifier falls back to the first item, so this list always
    // starts with a choice.
    if (cbMessageID->currentIndex() < 0) cbMessageID->setCurrentIndex(0);
}

// A type, category or identifier outside the lists leaves that list without a
// choice, so that OK asks for one.
void TfmMessageEdit::ShowMessage(const TEventLogMessage& AMessage) {
    // The type is matched by value. A type of 4 selects the item whose data is "4".
    TMessageChoiceLists::SelectValueText(cbMessageType, std::to_string(AMessage.MessageType()));
    const int32_t category = AMessage.Category();
    // The category number is used directly as the list index. Anything outside 0 to
    // CategoryCount-1 clears the selection.
    cbCategory->setCurrentIndex(category >= 0 && category < TMessageFile::CategoryCount ? category : -1);
    TMessageChoiceLists::SelectValueText(cbMessageID, std::to_string(AMessage.MessageID()));
    ebLogMessage->setText(QString::fromStdString(AMessage.LogMessage()));
}

bool TfmMessageEdit::AcceptDialog() {
    if (cbMessageType->currentIndex() < 0) return Refuse(this, "You must select a Message Type.");
    if (cbCategory->currentIndex() < 0) return Refuse(this, "You must select a category.");
    if (cbMessageID->currentIndex() < 0) return Refuse(this, "You must select a facility.");
    // The value text goes back to a number, so "16" gives 16.
    FEventLogMessage.SetMessageType(TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(cbMessageType)));
    FEventLogMessage.SetCategory(cbCategory->currentIndex());
    FEventLogMessage.SetMessageID(TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(cbMessageID)));
    FEventLogMessage.SetLogMessage(std::string(TrimBlanks(ebLogMessage->text().toStdString())));
    if (FEventLogMessage.LogMessage().empty()) return Refuse(this, "You must enter a log message.");
    // The choices are remembered only once every check has passed.
    StoreChoices();
    return true;
}

void TfmMessageEdit::StoreChoices() {
    TMessageChoiceLists::StoreSelectedIndex(cbMessageType, FormName, MessageTypeValue);
    TMessageChoiceLists::StoreSelectedIndex(cbCategory, FormName, CategoryValue);
    // The identifier is stored as decimal text, while the type and category are stored as indexes.
    TUtilities::SetFormKey(FormName, MessageIDValue, TMessageChoiceLists::SelectedValueText(cbMessageID));
}

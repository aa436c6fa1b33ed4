/*
 * Fills the message dialogs' combo boxes from the message file's tables and moves choices between
 * the combos and the stored form settings. A choice is stored either as a list index or as an
 * item's value text.
 */
#include "manager/MessageChoiceLists.h"

#include <QComboBox>

#include "core/EventLogMessage.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"

namespace {

void AddItem(QComboBox* ACombo, const std::string& ACaption, const std::string& AValueText) {
    ACombo->addItem(QString::fromStdString(ACaption), QString::fromStdString(AValueText));
}

}  // namespace

void TMessageChoiceLists::FillMessageTypes(QComboBox* ACombo) {
    // The values are fixed, and only their captions come from MessageTypeToString. The value text
    // is the decimal number, so 4 is stored as "4".
    for (const uint32_t type : {0u, 1u, 2u, 4u, 8u, 16u})
        AddItem(ACombo, TEventLogMessage::MessageTypeToString(type), std::to_string(type));
}

void TMessageChoiceLists::FillCategories(QComboBox* ACombo) {
    // Categories get no item data, so their value text is empty and they are chosen by index only.
    for (const std::string& name : TMessageFile::GetCategoryList()) ACombo->addItem(QString::fromStdString(name));
}

void TMessageChoiceLists::FillMessageIDs(QComboBox* ACombo) {
    // Each position 0 to MessageIDCount-1 gives one identifier, stored as decimal text such as
    // "4096".
    for (int i = 0; i < TMessageFile::MessageIDCount; ++i) {
        const uint32_t id = TMessageFile::MessageIDOf(i);
        AddItem(ACombo, TMessageFile::GetMessageIDString(id), std::to_string(id));
    }
}

void TMessageChoiceLists::SelectStoredIndex(QComboBox* ACombo, std::string_view AFormName,
                                            std::string_view AValueName) {
    // A missing or non-numeric setting falls back to index 0.
    const int index = TUtilities::StrToIntDef(TUtilities::GetFormKey(AFormName, AValueName), 0);
    ACombo->setCurrentIndex(index >= 0 && index < ACombo->count() ? index : -1);
}

void TMessageChoiceLists::StoreSelectedIndex(const QComboBox* ACombo, std::string_view AFormName,
                                             std::string_view AValueName) {
    TUtilities::SetFormKey(AFormName, AValueName, std::to_string(ACombo->currentIndex()));
}

void TMessageChoiceLists::SelectValueText(QComboBox* ACombo, const std::string& AValueText) {
    // findData returns -1 when no item has the text, which clears the selection.
    ACombo->setCurrentIndex(ACombo->findData(QString::fromStdString(AValueText)));
}

std::string TMessageChoiceLists::SelectedValueText(const QComboBox* ACombo) {
    // With nothing selected, or for a category item, the data is empty, so the result is an empty
    // string.
    return ACombo->currentData().toString().toStdString();
}

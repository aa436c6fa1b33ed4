#pragma once
// The three choice lists of the message dialogs, filled from the fixed tables
// of the message file, and the remembered choices behind them. An item's value
// text is its item data:
//   message types  "Success" "0", "Error" "1", "Warning" "2", "Information" "4",
//                  "Audit Success" "8", "Audit Failure" "16"
//   categories     the 56 category names, index = category number, no value text
//   identifiers    "Message ID  0" "4096" ... "Message ID 15" "3221426191"
// "No item chosen" is index -1 throughout.

#include <string>
#include <string_view>

class QComboBox;

class TMessageChoiceLists {
public:
    TMessageChoiceLists() = delete;

    static void FillMessageTypes(QComboBox* ACombo);
    static void FillCategories(QComboBox* ACombo);
    static void FillMessageIDs(QComboBox* ACombo);

    // Selects the item whose index is stored as integer text under the form
    // setting: 0 when missing or not a number; an index outside the list
    // ("99") leaves nothing selected.
    static void SelectStoredIndex(QComboBox* ACombo, std::string_view AFormName, std::string_view AValueName);
    // Remembers the selected index as text; a settings key that cannot be made
    // simply leaves the choice unremembered.
    static void StoreSelectedIndex(const QComboBox* ACombo, std::string_view AFormName, std::string_view AValueName);

    // Selects the item with that value text, or none when no item has it.
    static void SelectValueText(QComboBox* ACombo, const std::string& AValueText);
    static std::string SelectedValueText(const QComboBox* ACombo);
};

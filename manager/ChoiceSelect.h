#pragma once
// The base of the dialogs that offer one drop-down list of the message file's
// choices (message type, category, message identifier): the list starts at the
// choice remembered under "<form>"/"SelectedIndex", OK refuses no choice with
// the dialog's own text, and an accepted choice is remembered.
//
//   class TfmCategorySelect : public TfmChoiceSelect {
//       TfmCategorySelect(QWidget* AOwner)
//           : TfmChoiceSelect(AOwner, {"Category", "Select Category", "cbCategory", "Category",
//                                      "You must select a category.", TChoiceForm::Index},
//                             TMessageChoiceLists::FillCategories) {}
//       int32_t Category() const { return static_cast<int32_t>(Choice()); }
//   };

#include <cstdint>
#include <string>

#include "manager/BaseModalForm.h"

class QComboBox;

class TfmChoiceSelect : public TfmBaseModalForm {
    Q_OBJECT

public:
    // Refuses no choice; otherwise takes the choice and remembers it.
    bool AcceptDialog() override;

protected:
    struct TChoiceForm {
        const char* FormName;      // the caption, and without blanks the settings section
        const char* GroupCaption;  // of gbModal
        const char* ListName;      // the list's object name
        const char* AccessibleName;
        const char* Refusal;  // when OK finds no choice
        // What a choice is: the item's value text as a number ("4096" => 4096), or its index.
        enum TChoiceValue { ValueText, Index } Value = ValueText;
    };

    // Makes the list in gbModal (not laid out), fills it and selects the remembered choice.
    TfmChoiceSelect(QWidget* AOwner, const TChoiceForm& AForm, void (*AFill)(QComboBox*));

    // The list alone in gbModal, over a client area of 300 x AClientHeight pixels.
    void LayOutListAlone(int AClientHeight);
    // The selected item's value text as an unsigned number: "4096" => 4096.
    static uint32_t SelectedValue(const QComboBox* AList);
    // The accepted choice; 0 until the dialog is accepted.
    uint32_t Choice() const { return FChoice; }

    QComboBox* List() const { return FList; }

private:
    QComboBox* FList;
    std::string FSection;
    const char* FRefusal;
    TChoiceForm::TChoiceValue FValue;
    uint32_t FChoice = 0;
};

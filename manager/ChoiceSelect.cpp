/*
 * Builds the shared one-list choice dialog and handles its OK. The constructor names and fills the
 * combo box, then selects the index remembered under the caption, with its blanks removed, as
 * section and "SelectedIndex"; a subclass lays the list out afterwards. On OK, an empty selection
 * is refused with the form's own text. Otherwise the choice becomes either the item's index or its
 * value text read as a number, and the index is stored back under the same key.
 */
#include "manager/ChoiceSelect.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Utilities.h"
#include "manager/MessageBoxes.h"
#include "manager/MessageChoiceLists.h"

namespace {
constexpr char SelectedIndex[] = "SelectedIndex";
}  // namespace

TfmChoiceSelect::TfmChoiceSelect(QWidget* AOwner, const TChoiceForm& AForm, void (*AFill)(QComboBox*))
    : TfmBaseModalForm(AOwner), FSection(AForm.FormName), FRefusal(AForm.Refusal), FValue(AForm.Value) {
    // "Message Type" is remembered under "MessageType".
    FSection.erase(std::remove(FSection.begin(), FSection.end(), ' '), FSection.end());
    setWindowTitle(AForm.FormName);
    gbModal->setTitle(AForm.GroupCaption);
    FList = new QComboBox(pnModal);
    FList->setObjectName(AForm.ListName);
    FList->setAccessibleName(AForm.AccessibleName);
    AFill(FList);
    TMessageChoiceLists::SelectStoredIndex(FList, FSection, SelectedIndex);
}

void TfmChoiceSelect::LayOutListAlone(int AClientHeight) {
    auto* layout = new QVBoxLayout(pnModal);
    layout->addWidget(FList);
    layout->addStretch(1);
    SetClientSize(300, AClientHeight);
}

uint32_t TfmChoiceSelect::SelectedValue(const QComboBox* AList) {
    return TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(AList));
}

bool TfmChoiceSelect::AcceptDialog() {
    // currentIndex is -1 when no item is selected, for instance in an empty list.
    if (FList->currentIndex() < 0) {
        TMessageBoxes::ShowError(this, FRefusal);
        return false;
    }
    // With Index a choice of the third item is 2; with ValueText an item whose value text is
    // "4096" gives 4096.
    FChoice = FValue == TChoiceForm::Index ? static_cast<uint32_t>(FList->currentIndex()) : SelectedValue(FList);
    TMessageChoiceLists::StoreSelectedIndex(FList, FSection, SelectedIndex);
    return true;
}

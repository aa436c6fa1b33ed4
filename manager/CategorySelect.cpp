#include "manager/CategorySelect.h"

#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "manager/MessageBoxes.h"
#include "manager/MessageChoiceLists.h"

namespace {
constexpr char FormName[] = "Category";
constexpr char SelectedIndex[] = "SelectedIndex";
}  // namespace

TfmCategorySelect::TfmCategorySelect(QWidget* AOwner) : TfmBaseModalForm(AOwner) {
    setWindowTitle("Category");
    gbModal->setTitle("Select Category");
    cbCategory = new QComboBox(gbModal);
    cbCategory->setObjectName("cbCategory");
    cbCategory->setAccessibleName("Category");
    auto* layout = new QVBoxLayout(gbModal);
    layout->addWidget(cbCategory);
    layout->addStretch(1);
    SetClientSize(300, 120);

    TMessageChoiceLists::FillCategories(cbCategory);
    TMessageChoiceLists::SelectStoredIndex(cbCategory, FormName, SelectedIndex);
}

bool TfmCategorySelect::AcceptDialog() {
    if (cbCategory->currentIndex() < 0) {
        TMessageBoxes::ShowError(this, "You must select a category.");
        return false;
    }
    FCategory = cbCategory->currentIndex();
    TMessageChoiceLists::StoreSelectedIndex(cbCategory, FormName, SelectedIndex);
    return true;
}

#include "manager/CategorySelect.h"

#include <QComboBox>

#include "manager/MessageChoiceLists.h"

TfmCategorySelect::TfmCategorySelect(QWidget* AOwner)
    : TfmChoiceSelect(AOwner, {"Category", "Select Category", "cbCategory", "Category", "You must select a category."},
                      TMessageChoiceLists::FillCategories) {
    LayOutListAlone(120);
}

void TfmCategorySelect::TakeChoice(const QComboBox* AList) { FCategory = AList->currentIndex(); }

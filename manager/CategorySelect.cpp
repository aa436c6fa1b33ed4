/*
 * Sets up the category dialog: the list holds the categories, and the accepted item's index is the
 * category.
 */
#include "manager/CategorySelect.h"

#include <QComboBox>

#include "manager/MessageChoiceLists.h"

TfmCategorySelect::TfmCategorySelect(QWidget* AOwner)
    : TfmChoiceSelect(
          AOwner,
          {"Category", "Select Category", "cbCategory", "Category", "You must select a category.", TChoiceForm::Index},
          TMessageChoiceLists::FillCategories) {
    LayOutListAlone(120);
}

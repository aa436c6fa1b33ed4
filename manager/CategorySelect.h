#pragma once
// "Category": the operator picks the category that every selected message of
// the main window gets. The choice is remembered as "Category"/"SelectedIndex"
// when the dialog is accepted.

#include <cstdint>

#include "manager/ChoiceSelect.h"

class TfmCategorySelect : public TfmChoiceSelect {
    Q_OBJECT

public:
    explicit TfmCategorySelect(QWidget* AOwner = nullptr);

    // The chosen category number, 0 to 55.
    int32_t Category() const { return static_cast<int32_t>(Choice()); }
};

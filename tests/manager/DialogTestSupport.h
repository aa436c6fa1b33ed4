#pragma once
// Driving a console dialog shown offscreen through its named controls:
//   TfmCategorySelect dialog;
//   Control<QComboBox>(dialog, "cbCategory")->setCurrentIndex(3);
//   EXPECT_EQ(PressKey(dialog, "cbCategory", Qt::Key_Return), QDialog::Accepted);

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QWidget>

namespace manager_test {

// The dialog's control of that name; fails the test when there is none.
template <class T>
T* Control(QWidget& ADialog, const char* AName) {
    T* control = ADialog.findChild<T*>(AName);
    EXPECT_NE(control, nullptr) << AName;
    return control;
}

// Result of a dialog that is still open.
inline constexpr int StillOpen = -1;

// Shows the dialog (once), sends one key from the named control and gives the
// dialog's result: QDialog::Accepted, QDialog::Rejected, or StillOpen.
inline int PressKey(QDialog& ADialog, const char* AControl, Qt::Key AKey) {
    if (!ADialog.isVisible()) ADialog.show();
    ADialog.setResult(StillOpen);
    QWidget* control = Control<QWidget>(ADialog, AControl);
    control->setFocus();
    QTest::keyClick(control, AKey);
    return ADialog.isVisible() ? StillOpen : ADialog.result();
}

}  // namespace manager_test

#pragma once
// Driving a shown window by keyboard alone and reading where the focus went:
//   Activate(dialog);
//   FocusOn(dialog, "tvBatches");
//   EXPECT_EQ(TabWalk(Qt::Key_Tab, 3), (QStringList{"btnOK", "btnCancel", "tvBatches"}));

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace manager_test {

// The name of the control that has the focus: the nearest named widget (a spin box's
// inner edit reads as the spin box); empty when nothing has it.
inline QString FocusName() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName();
    return {};
}

// Shows AWindow and makes it the active window, as a click on it would.
inline void Activate(QWidget& AWindow) {
    AWindow.show();
    QApplication::setActiveWindow(&AWindow);
    QApplication::processEvents();
}

// Gives the named control the focus, its window made active again (as a click would:
// a dialog or menu that closed may have left no window active).
inline void FocusOn(QWidget& AWindow, const char* AName) {
    auto* control = AWindow.findChild<QWidget*>(AName);
    ASSERT_NE(control, nullptr) << AName;
    // The platform's own word on which window is active (a menu that closed) comes first.
    QApplication::processEvents();
    if (QApplication::activeWindow() != AWindow.window()) QApplication::setActiveWindow(AWindow.window());
    control->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control) << AName;
}

// Sends AKey (with AModifiers) to the focused control ACount times; the focus after each.
inline QStringList TabWalk(Qt::Key AKey, int ACount, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QStringList names;
    for (int i = 0; i < ACount; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) break;
        QTest::keyClick(focus, AKey, AModifiers);
        names << FocusName();
    }
    return names;
}

// Sends one key to the focused control, or to the open popup menu when one is up.
inline void Press(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (!target) target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, AKey, AModifiers);
}

}  // namespace manager_test

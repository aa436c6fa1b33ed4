#pragma once
// What a screen reader hears of a window: every control that takes the focus by Tab
// has a name, and is labelled by its own caption only, never by the group box it
// sits in.
//   ExpectEveryControlNamedByItsOwnCaption(dialog);

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGroupBox>
#include <QTabBar>
#include <QWidget>

namespace manager_test {

// The accessible name of AWidget, as AT-SPI reads it.
inline QString AccessibleName(QWidget* AWidget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(AWidget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The objects that label AWidget for a screen reader.
inline QList<QObject*> LabelsOf(QWidget* AWidget) {
    QList<QObject*> labels;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(AWidget);
    if (!face) return labels;
    for (const auto& relation : face->relations(QAccessible::Label)) labels << relation.first->object();
    return labels;
}

inline void ExpectEveryControlNamedByItsOwnCaption(QWidget& AWindow) {
    int controls = 0;
    for (QWidget* control : AWindow.findChildren<QWidget*>()) {
        // A tab bar is read through its tabs; a spin box's edit through its spin box.
        if (!(control->focusPolicy() & Qt::TabFocus) || control->focusProxy() || qobject_cast<QTabBar*>(control) ||
            control->objectName().startsWith("qt_"))
            continue;
        ++controls;
        const std::string name = control->objectName().toStdString();
        EXPECT_FALSE(AccessibleName(control).isEmpty()) << name;
        for (QObject* label : LabelsOf(control))
            EXPECT_EQ(qobject_cast<QGroupBox*>(label), nullptr)
                << name << " is labelled by its group " << label->objectName().toStdString();
    }
    EXPECT_GT(controls, 0);
}

}  // namespace manager_test

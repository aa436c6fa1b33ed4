#pragma once
// Driving a console dialog shown offscreen through its named controls:
//   TfmCategorySelect dialog;
//   Control<QComboBox>(dialog, "cbCategory")->setCurrentIndex(3);
//   EXPECT_EQ(PressKey(dialog, "cbCategory", Qt::Key_Return), QDialog::Accepted);

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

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

// Runs ACommand as the event loop runs a click: an error that leaves it is
// shown in the program's error box rather than thrown at the test.
inline void RunCommand(const std::function<void()>& ACommand) {
    // Queued calls run in order, so once the second has run the first has
    // ended, by its own end or through the application's catch point.
    bool done = false;
    QMetaObject::invokeMethod(qApp, ACommand, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        qApp, [&done] { done = true; }, Qt::QueuedConnection);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs AAction on the next modal dialog once it shows.
inline void OnNextDialog(std::function<void(QDialog&)> AAction) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, AAction = std::move(AAction)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        AAction(*dialog);
    });
    poll->start();
}

}  // namespace manager_test

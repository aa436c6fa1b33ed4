/*
 * Tests the base modal dialog through a probe subclass that adds one line edit to gbModal. The
 * probe overrides AcceptDialog to count its calls and then throw, refuse or accept as its fields
 * say. Because exec blocks, each test queues its keys or clicks with a zero-delay timer, which
 * runs inside the modal loop. A dialog still left open is closed with done(-1) so that exec
 * returns.
 */
#include "manager/BaseModalForm.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "ManagerTestSupport.h"

namespace {

// A dialog whose acceptance check answers as the test says.
class TfmProbe : public TfmBaseModalForm {
public:
    TfmProbe() {
        Edit = new QLineEdit(gbModal);
        Edit->setObjectName("ebProbe");
    }
    // The call is counted before any throw, so a throwing check still shows in Checks.
    bool AcceptDialog() override {
        ++Checks;
        if (Throw) throw std::runtime_error("Stream write error");
        return Accept;
    }
    QLineEdit* Edit;
    bool Accept = true;
    bool Throw = false;
    int Checks = 0;
};

// Runs the dialog modally and sends it one key from its focused control.
int ExecWithKey(TfmProbe& ADialog, Qt::Key AKey) {
    QTimer::singleShot(0, &ADialog, [&] {
        ADialog.Edit->setFocus();
        QTest::keyClick(ADialog.Edit, AKey);
        // A refused Enter leaves the dialog open: close it so exec returns.
        if (ADialog.isVisible()) ADialog.done(-1);
    });
    return ADialog.exec();
}

}  // namespace

TEST(BaseModalForm, EnterRunsTheAcceptanceCheckAndEscCancels) {
    manager_test::TAnsweredBoxes boxes;
    // Return and Enter each call the check once and close with Accepted when it agrees. A refusal
    // leaves the dialog open, so it ends with -1. Esc rejects without calling the check at all.
    struct {
        Qt::Key Key;
        bool Accept;
        int Result;
        int Checks;
    } cases[] = {
        {Qt::Key_Return, true, QDialog::Accepted, 1},
        {Qt::Key_Enter, true, QDialog::Accepted, 1},
        {Qt::Key_Return, false, -1, 1},
        {Qt::Key_Escape, true, QDialog::Rejected, 0},
    };
    for (const auto& c : cases) {
        TfmProbe dialog;
        dialog.Accept = c.Accept;
        EXPECT_EQ(ExecWithKey(dialog, c.Key), c.Result) << c.Key;
        EXPECT_EQ(dialog.Checks, c.Checks) << c.Key;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The exception's message becomes the error box text unchanged, and the dialog stays visible after
// the click.
TEST(BaseModalForm, AnErrorInTheCheckShowsTheErrorBoxAndKeepsTheDialogOpen) {
    manager_test::TAnsweredBoxes boxes;
    TfmProbe dialog;
    dialog.Throw = true;
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.done(-1);
    });
    EXPECT_EQ(dialog.exec(), -1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Stream write error");
}

TEST(BaseModalForm, OpensOnItsFirstControlWithOkAndCancelLastInTheTabOrder) {
    TfmProbe dialog;
    dialog.show();
    // Activating the window and processing events lets the first focus settle before it is read.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit);
    QTest::keyClick(dialog.Edit, Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QPushButton*>("btnOK"));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QPushButton*>("btnCancel"));
}

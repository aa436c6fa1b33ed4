/*
 * Tests for the message class dialog: the text typed in the edit box is what the dialog returns,
 * with whitespace at both ends removed and no cap on its length. Text that is empty once trimmed
 * gets an error box and keeps the dialog open, leaving the edit box as typed, until Escape cancels
 * it.
 */
#include "manager/MsgClassSelect.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "DialogTestSupport.h"
#include "ManagerTestSupport.h"

namespace {

using manager_test::Control;
using manager_test::PressKey;
using manager_test::StillOpen;

TEST(MsgClassSelect, TakesTheClassWithoutBlanksAtItsEnds) {
    manager_test::TAnsweredBoxes boxes;
    TfmMsgClassSelect dialog;
    EXPECT_EQ(dialog.windowTitle(), "Msg Class");
    auto* edit = Control<QLineEdit>(dialog, "ebMsgClass");
    EXPECT_TRUE(edit->text().isEmpty());
    // Leading space and tab and trailing CR and LF check that trimming removes all whitespace at
    // both ends, not just spaces.
    edit->setText(" \tCritical \r\n");
    EXPECT_EQ(PressKey(dialog, "ebMsgClass", Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(dialog.MsgClass(), "Critical");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(MsgClassSelect, AClassOfAnyLengthIsKeptWhole) {
    TfmMsgClassSelect dialog;
    // A 100,000-character class checks that neither the edit box nor the accessor shortens long
    // text.
    const std::string longClass(100'000, 'c');
    Control<QLineEdit>(dialog, "ebMsgClass")->setText(QString::fromStdString(longClass));
    EXPECT_EQ(PressKey(dialog, "ebMsgClass", Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(dialog.MsgClass(), longClass);
}

TEST(MsgClassSelect, ABlankClassIsRefusedAndTheDialogStaysOpen) {
    manager_test::TAnsweredBoxes boxes;
    TfmMsgClassSelect dialog;
    auto* edit = Control<QLineEdit>(dialog, "ebMsgClass");
    for (const char* text : {"", "   ", "\t\r\n"}) {
        edit->setText(text);
        // Enter here and Return in the first test are both checked to submit the dialog.
        EXPECT_EQ(PressKey(dialog, "ebMsgClass", Qt::Key_Enter), StillOpen) << text;
        // After a refusal the typed text is left as it was, so the blanks are not trimmed away in
        // the box itself.
        EXPECT_EQ(edit->text(), text);
    }
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.Kind, TMessageBoxKind::mbError);
        EXPECT_EQ(box.Text, "You must enter a Message Class.");
    }
    // Escape still cancels after three refusals, so a refusal does not lock the dialog.
    EXPECT_EQ(PressKey(dialog, "ebMsgClass", Qt::Key_Escape), QDialog::Rejected);
}

}  // namespace

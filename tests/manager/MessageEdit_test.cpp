/*
 * Tests the event log message edit dialog: its combo choices, how it checks values on accept, and
 * the choices it remembers. Each test builds the dialog either empty or from a message, sets the
 * controls, and presses Enter or Escape through the shared PressKey helper. It then checks the
 * message returned, the error boxes recorded by FBoxes, and the values stored under the
 * "MessageEdit" form key. Form settings are cleared before each test, so remembered choices start
 * empty.
 */
#include "manager/MessageEdit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "DialogTestSupport.h"
#include "ManagerTestSupport.h"
#include "core/Utilities.h"

namespace {

using manager_test::Control;
using manager_test::PressKey;
using manager_test::StillOpen;

class MessageEdit : public ::testing::Test {
protected:
    void SetUp() override { manager_test::ClearFormSettings(); }

    static int Index(TfmMessageEdit& ADialog, const char* ACombo) {
        return Control<QComboBox>(ADialog, ACombo)->currentIndex();
    }
    static void Choose(TfmMessageEdit& ADialog, const char* ACombo, int AIndex) {
        Control<QComboBox>(ADialog, ACombo)->setCurrentIndex(AIndex);
    }
    // Reads a remembered value as text; an empty string means nothing was stored.
    static std::string Stored(const char* AValue) { return TUtilities::GetFormKey("MessageEdit", AValue); }

    // The class and the two destinations are fields the dialog has no controls for, so the tests
    // can check that they come back unchanged.
    static TEventLogMessage Message(uint32_t AType, int32_t ACategory, uint32_t AMessageID) {
        TEventLogMessage message;
        message.SetMsgClass("Login");
        message.SetMessageType(AType);
        message.SetCategory(ACategory);
        message.SetMessageID(AMessageID);
        message.SetLogMessage("User alice logged in");
        message.SendTo() = {"Application/Demo", "Security/Audit"};
        return message;
    }

    manager_test::TAnsweredBoxes FBoxes;
};

TEST_F(MessageEdit, ANewMessageRemembersItsChoicesForTheNext) {
    {
        TfmMessageEdit dialog;
        EXPECT_EQ(dialog.windowTitle(), "Event Log Message");
        EXPECT_EQ(Index(dialog, "cbMessageType"), 0);
        EXPECT_EQ(Index(dialog, "cbCategory"), 0);
        EXPECT_EQ(Index(dialog, "cbMessageID"), 0);
        Choose(dialog, "cbMessageType", 2);  // "Warning"
        Choose(dialog, "cbCategory", 3);
        Choose(dialog, "cbMessageID", 6);
        Control<QLineEdit>(dialog, "ebLogMessage")->setText("  Disk C: is 95% full \t");
        // Enter accepts the dialog only because all three combos and the text hold valid values.
        EXPECT_EQ(PressKey(dialog, "ebLogMessage", Qt::Key_Return), QDialog::Accepted);

        const TEventLogMessage& message = dialog.EventLogMessage();
        EXPECT_EQ(message.MessageType(), 2u);
        EXPECT_EQ(message.Category(), 3);
        EXPECT_EQ(message.MessageID(), 2147553286u);
        // The text's leading and trailing spaces and tab are trimmed when the dialog accepts.
        EXPECT_EQ(message.LogMessage(), "Disk C: is 95% full");
        EXPECT_EQ(message.MsgClass(), "");
        EXPECT_TRUE(message.SendTo().empty());
    }
    // The choices are stored as numbers in text form, and only when the dialog is accepted.
    EXPECT_EQ(Stored("MessageType"), "2");
    EXPECT_EQ(Stored("Category"), "3");
    EXPECT_EQ(Stored("MessageID"), "2147553286");

    // A new dialog starts from the stored choices, but its text box starts empty.
    TfmMessageEdit next;
    EXPECT_EQ(Control<QComboBox>(next, "cbMessageType")->currentText(), "Warning");
    EXPECT_EQ(Index(next, "cbCategory"), 3);
    EXPECT_EQ(Control<QComboBox>(next, "cbMessageID")->currentText(), "Message ID  6");
    EXPECT_TRUE(Control<QLineEdit>(next, "ebLogMessage")->text().isEmpty());
    EXPECT_TRUE(FBoxes.Boxes().empty());
}

TEST_F(MessageEdit, RememberedChoicesOutsideTheLists) {
    TUtilities::SetFormKey("MessageEdit", "MessageType", "99");
    TUtilities::SetFormKey("MessageEdit", "Category", "abc");
    TUtilities::SetFormKey("MessageEdit", "MessageID", "12345");
    TfmMessageEdit dialog;
    // A stored type that is not in the list selects nothing, while a category that is not a number
    // falls back to the first entry.
    EXPECT_EQ(Index(dialog, "cbMessageType"), -1);
    EXPECT_EQ(Index(dialog, "cbCategory"), 0);
    EXPECT_EQ(Index(dialog, "cbMessageID"), 0) << "an identifier that is not in the list falls back to the first";
}

TEST_F(MessageEdit, EditingShowsTheMessageAndKeepsItsClassAndDestinations) {
    // A stored type is ignored when a message is passed in; the message's own type 8 is what
    // shows.
    TUtilities::SetFormKey("MessageEdit", "MessageType", "5");
    const TEventLogMessage original = Message(8, 12, 0x8002100A);
    TfmMessageEdit dialog(nullptr, &original);
    EXPECT_EQ(Control<QComboBox>(dialog, "cbMessageType")->currentText(), "Audit Success");
    EXPECT_EQ(Index(dialog, "cbCategory"), 12);
    EXPECT_EQ(Control<QComboBox>(dialog, "cbMessageID")->currentText(), "Message ID 10");
    EXPECT_EQ(Control<QLineEdit>(dialog, "ebLogMessage")->text(), "User alice logged in");

    // Only the category changes; every other field of the accepted message must match the
    // original.
    Choose(dialog, "cbCategory", 4);
    EXPECT_EQ(PressKey(dialog, "cbCategory", Qt::Key_Return), QDialog::Accepted);
    TEventLogMessage expected = original;
    expected.SetCategory(4);
    EXPECT_EQ(dialog.EventLogMessage(), expected);
    EXPECT_EQ(original, Message(8, 12, 0x8002100A)) << "the message passed in stays as it was";
}

// A list may hold texts far longer than Qt's default limit of an edit.
TEST_F(MessageEdit, EditingKeepsATextOfAnyLengthWhole) {
    // Type 4, category 0 and identifier 4096 are valid choices, so accepting needs no other
    // change.
    TEventLogMessage original = Message(4, 0, 4096);
    original.SetLogMessage(std::string(100'000, 'm') + " tail");
    TfmMessageEdit dialog(nullptr, &original);
    EXPECT_EQ(PressKey(dialog, "cbCategory", Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(dialog.EventLogMessage(), original);
}

// The message's type 3, category 60 and identifier 0x1010 match no entry, so each combo selects
// nothing.
TEST_F(MessageEdit, ValuesOutsideTheListsAreRefusedInOrder) {
    const TEventLogMessage original = Message(3, 60, 0x1010);
    TfmMessageEdit dialog(nullptr, &original);
    EXPECT_EQ(Index(dialog, "cbMessageType"), -1);
    EXPECT_EQ(Index(dialog, "cbCategory"), -1);
    EXPECT_EQ(Index(dialog, "cbMessageID"), -1);

    // Each Enter stops at the first invalid value, shows one error, and leaves the dialog open;
    // fixing one value at a time brings up the next error: type, then category, then the
    // identifier combo, then the text.
    EXPECT_EQ(PressKey(dialog, "cbMessageType", Qt::Key_Return), StillOpen);
    Choose(dialog, "cbMessageType", 1);
    EXPECT_EQ(PressKey(dialog, "cbMessageType", Qt::Key_Return), StillOpen);
    Choose(dialog, "cbCategory", 0);
    EXPECT_EQ(PressKey(dialog, "cbMessageType", Qt::Key_Return), StillOpen);
    // Text made only of spaces and a tab counts as empty once it is trimmed.
    Control<QLineEdit>(dialog, "ebLogMessage")->setText(" \t ");
    Choose(dialog, "cbMessageID", 15);
    EXPECT_EQ(PressKey(dialog, "ebLogMessage", Qt::Key_Return), StillOpen);
    EXPECT_EQ(FBoxes.Texts(),
              (std::vector<std::string>{"You must select a Message Type.", "You must select a category.",
                                        "You must select a facility.", "You must enter a log message."}));
    for (const auto& box : FBoxes.Boxes()) EXPECT_EQ(box.Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(Control<QLineEdit>(dialog, "ebLogMessage")->text(), " \t ") << "a refusal leaves the controls alone";
    EXPECT_EQ(Stored("MessageType"), "") << "a refusal stores nothing";

    // With every value valid, Enter accepts, keeping the chosen type 1 and the class and
    // destinations of the original.
    Control<QLineEdit>(dialog, "ebLogMessage")->setText("Retry");
    EXPECT_EQ(PressKey(dialog, "ebLogMessage", Qt::Key_Return), QDialog::Accepted);
    EXPECT_EQ(dialog.EventLogMessage().MessageType(), 1u);
    EXPECT_EQ(dialog.EventLogMessage().MsgClass(), "Login");
    EXPECT_EQ(dialog.EventLogMessage().SendTo(), original.SendTo());
}

TEST_F(MessageEdit, CancelAfterChangesStoresNothing) {
    const TEventLogMessage original = Message(4, 0, 4096);
    TfmMessageEdit dialog(nullptr, &original);
    Choose(dialog, "cbMessageType", 5);
    Control<QLineEdit>(dialog, "ebLogMessage")->setText("changed");
    // Escape rejects the dialog, so neither the choices nor the changed text are stored or given
    // back.
    EXPECT_EQ(PressKey(dialog, "ebLogMessage", Qt::Key_Escape), QDialog::Rejected);
    for (const char* value : {"MessageType", "Category", "MessageID"}) EXPECT_EQ(Stored(value), "") << value;
    EXPECT_EQ(original, Message(4, 0, 4096));
    EXPECT_TRUE(FBoxes.Boxes().empty());
}

}  // namespace

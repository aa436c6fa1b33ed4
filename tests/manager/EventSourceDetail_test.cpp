/*
 * Tests for the event-source dialog. It loads a given source into a channel combo box and a name
 * edit, and checks both fields in AcceptDialog. It stores the chosen channel's index as a form
 * setting, and only when the dialog is accepted. The fixture clears form settings around each
 * test, so every test begins with no remembered index. Boxes collects each message box the dialog
 * raises, so a test can check its kind and text.
 */
#include "manager/EventSourceDetail.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "ManagerTestSupport.h"
#include "core/Utilities.h"

namespace {

class EventSourceDetail : public ::testing::Test {
protected:
    // Clearing both before and after each test stops a ChannelIndex stored by one test from
    // choosing the starting channel in the next.
    void SetUp() override { manager_test::ClearFormSettings(); }
    void TearDown() override { manager_test::ClearFormSettings(); }

    static QComboBox* Channel(TfmEventSourceDetail& ADialog) { return ADialog.findChild<QComboBox*>("cbChannel"); }
    static QLineEdit* Name(TfmEventSourceDetail& ADialog) { return ADialog.findChild<QLineEdit*>("ebEventSourceName"); }
    // The stored index comes back as text, so "1" means the second channel in the combo box.
    static std::string RememberedIndex() { return TUtilities::GetFormKey("EventSourceDetail", "ChannelIndex"); }

    // This lives as long as the fixture, so it gathers every box raised in a test; the
    // table-driven test clears it for each case.
    manager_test::TAnsweredBoxes Boxes;
};

TEST_F(EventSourceDetail, ShowsTheSourceAndHandsBackTheEnteredOne) {
    // The lowercase "system" shows that the channel is matched to the list entry "System" without
    // regard to case.
    const TEventSource given("system", "Old Name");
    TfmEventSourceDetail dialog(nullptr, &given);
    EXPECT_EQ(dialog.windowTitle(), "Event Source");
    // The channel matches without regard to case.
    EXPECT_EQ(Channel(dialog)->currentText(), "System");
    EXPECT_EQ(Name(dialog)->text(), "Old Name");

    Channel(dialog)->setCurrentIndex(0);
    // Leading and trailing blanks, the tab included, are trimmed: "  Payroll Agent \t" comes back
    // as "Payroll Agent".
    Name(dialog)->setText("  Payroll Agent \t");
    ASSERT_TRUE(dialog.AcceptDialog());
    // Index 0 is "Application", so the returned source pairs that channel with the trimmed name,
    // and no box was needed.
    EXPECT_EQ(dialog.EventSource(), TEventSource("Application", "Payroll Agent"));
    EXPECT_TRUE(Boxes.Boxes().empty());
}

TEST_F(EventSourceDetail, RemembersTheChannelOnlyWhenAccepted) {
    {
        TfmEventSourceDetail dialog;
        // Nothing remembered yet: the first channel, empty names.
        EXPECT_EQ(Channel(dialog)->currentText(), "Application");
        EXPECT_EQ(Name(dialog)->text(), "");
        Channel(dialog)->setCurrentText("System");
        Name(dialog)->setText("Backup");
        ASSERT_TRUE(dialog.AcceptDialog());
    }
    // "System" sits at index 1, after "Application", so accepting stores "1".
    EXPECT_EQ(RememberedIndex(), "1");

    // A channel outside the list keeps the remembered choice, and OK stores that one.
    const TEventSource foreign("Security", "Audit");
    TfmEventSourceDetail dialog(nullptr, &foreign);
    // "Security" is not in the list, so the combo box keeps the remembered index 1, and OK pairs
    // "System" with the given name.
    EXPECT_EQ(Channel(dialog)->currentText(), "System");
    ASSERT_TRUE(dialog.AcceptDialog());
    EXPECT_EQ(dialog.EventSource(), TEventSource("System", "Audit"));

    // Esc leaves without writing the choice.
    TfmEventSourceDetail cancelled;
    Channel(cancelled)->setCurrentIndex(0);
    // A zero-delay single shot fires only once exec has started its event loop, so the Escape
    // reaches the modal dialog while it runs.
    QTimer::singleShot(0, &cancelled, [&] { QTest::keyClick(Name(cancelled), Qt::Key_Escape); });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    // Index 0 was chosen before the cancel, yet the stored value is still the "1" from the earlier
    // accept.
    EXPECT_EQ(RememberedIndex(), "1");
}

TEST_F(EventSourceDetail, RefusesAMissingChannelOrABlankName) {
    struct {
        std::string Remembered;
        std::string Name;
        std::string Message;
    } cases[] = {
        {"2", "Backup", "You must select a channel."},  // a remembered index the list does not hold
        {"-1", "Backup", "You must select a channel."},
        {"0", "", "You enter an Event Source Name."},
        {"0", " \t ", "You enter an Event Source Name."},
    };
    // Each case writes the remembered index before the dialog is built, because construction reads
    // it to pick the channel.
    for (const auto& c : cases) {
        TUtilities::SetFormKey("EventSourceDetail", "ChannelIndex", c.Remembered);
        // Cleared for each case, so the size check counts only the box this case raised.
        Boxes.Clear();
        TfmEventSourceDetail dialog;
        Name(dialog)->setText(QString::fromStdString(c.Name));
        EXPECT_FALSE(dialog.AcceptDialog()) << c.Remembered << " '" << c.Name << "'";
        ASSERT_EQ(Boxes.Boxes().size(), 1u);
        EXPECT_EQ(Boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
        EXPECT_EQ(Boxes.Boxes()[0].Text, c.Message);
        // A refusal remembers nothing.
        EXPECT_EQ(RememberedIndex(), c.Remembered);
    }
}

TEST_F(EventSourceDetail, ARememberedIndexThatIsNoNumberChoosesTheFirstChannel) {
    // "System" is not a number, so the dialog falls back to index 0, "Application".
    TUtilities::SetFormKey("EventSourceDetail", "ChannelIndex", "System");
    TfmEventSourceDetail dialog;
    EXPECT_EQ(Channel(dialog)->currentText(), "Application");
}

}  // namespace

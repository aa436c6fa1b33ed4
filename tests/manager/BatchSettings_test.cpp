/*
 * Tests the batch settings dialog. It lists the given event sources as check rows and loads its
 * remembered choices from the BatchSettings form keys. On OK it checks the name, then the ticked
 * sources, then the message interval. Only an accepted dialog fills BatchSettings() and writes the
 * eight keys; a refusal shows one error box and leaves the controls, the settings and the keys as
 * they were. The fixture clears the form settings before and after each test, so no remembered
 * choice passes from one test to the next.
 */
#include "manager/BatchSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "core/Utilities.h"

namespace {

// Section under which the dialog remembers its choices.
constexpr char Section[] = "BatchSettings";

// Adds the sources in the given order; rows, ticks and expected lists below are all compared by
// that order.
TEventSourceList Sources(std::initializer_list<TEventSource> ASources) {
    TEventSourceList list;
    for (const TEventSource& source : ASources) list.Add(source);
    return list;
}

// Three sources on three channels, shown as rows 0 to 2 in this order.
const TEventSourceList ThreeSources =
    Sources({{"Application", "Plinthar"}, {"System", "Plinthar Audit"}, {"Security", "Plinthar Logon"}});

class BatchSettings : public ::testing::Test {
protected:
    // Clearing on both sides makes each test start as at first use, with nothing remembered.
    void SetUp() override { manager_test::ClearFormSettings(); }
    void TearDown() override { manager_test::ClearFormSettings(); }

    // EXPECT_NE marks a missing name as a failure but lets the test go on, with the name in the
    // message.
    template <typename T>
    static T* Control(TfmBatchSettings& ADialog, const char* AName) {
        T* control = ADialog.findChild<T*>(AName);
        EXPECT_NE(control, nullptr) << AName;
        return control;
    }

    // One entry per row, in row order; only a full Qt::Checked counts as ticked.
    static std::vector<bool> Ticks(TfmBatchSettings& ADialog) {
        auto* list = Control<QListWidget>(ADialog, "ckEventSources");
        std::vector<bool> ticks;
        for (int i = 0; i < list->count(); ++i) ticks.push_back(list->item(i)->checkState() == Qt::Checked);
        return ticks;
    }

    // Only sets ticks and never clears one. ARows must be existing rows, since item returns null
    // for any other row.
    static void Tick(TfmBatchSettings& ADialog, std::initializer_list<int> ARows) {
        auto* list = Control<QListWidget>(ADialog, "ckEventSources");
        for (const int row : ARows) list->item(row)->setCheckState(Qt::Checked);
    }

    // Clicks OK on the shown dialog; true when it closed with OK.
    static bool ClickOK(TfmBatchSettings& ADialog) {
        ADialog.show();
        Control<QPushButton>(ADialog, "btnOK")->click();
        // A refusal shows its box and leaves the dialog visible, so a closed dialog with Accepted
        // means the checks passed. Hiding it afterwards leaves no shown window for the next case.
        const bool accepted = !ADialog.isVisible() && ADialog.result() == QDialog::Accepted;
        ADialog.hide();
        return accepted;
    }

    // Reads all eight remembered keys; a key never stored reads as an empty string, which the
    // refusal and cancel tests rely on. The map orders by name, so comparisons do not depend on
    // listing order.
    static std::map<std::string, std::string> StoredKeys() {
        std::map<std::string, std::string> keys;
        for (const char* name : {"BatchRepeat", "RepeatInterval", "BatchRepeatRandomize", "MessageSendInterval",
                                 "MessageSendRandomize", "RandomizeMessageOrder", "ReceiverSendPattern", "RepeatCount"})
            keys[name] = TUtilities::GetFormKey(Section, name);
        return keys;
    }
};

// A lone offered source comes ticked. With none there are no rows, and with two or more every row
// starts unticked. Each row shows the channel and the name joined by a slash.
TEST_F(BatchSettings, OffersEachSourceByItsWriterKeyAndTicksOnlyALoneOne) {
    struct {
        TEventSourceList Offered;
        std::vector<bool> Ticked;
    } cases[] = {
        {{}, {}},
        {Sources({{"Application", "Plinthar"}}), {true}},
        {Sources({{"Application", "Plinthar"}, {"System", "Plinthar Audit"}}), {false, false}},
        {ThreeSources, {false, false, false}},
    };
    for (const auto& c : cases) {
        TfmBatchSettings dialog(nullptr, c.Offered);
        EXPECT_EQ(Ticks(dialog), c.Ticked) << c.Offered.Count();
    }
    TfmBatchSettings dialog(nullptr, ThreeSources);
    auto* list = Control<QListWidget>(dialog, "ckEventSources");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "System/Plinthar Audit");
    EXPECT_EQ(dialog.windowTitle(), "Batch Replay Configuration");
}

TEST_F(BatchSettings, OpensOnTheNameAndTabsThroughTheControlsThenTheButtons) {
    TfmBatchSettings dialog(nullptr, ThreeSources);
    std::vector<std::string> visited;
    QTimer::singleShot(0, &dialog, [&] {
        // Activated at once: waiting for the platform to do it runs Qt's
        // pooled threads, which ThreadSanitizer cannot see into.
        QApplication::setActiveWindow(&dialog);
        // Tab goes through the controls as drawn, then to OK and Cancel. The loop stops at 12
        // steps, one per expected control, so a focus cycle cannot run on, and it stops early if
        // no widget has focus.
        for (int i = 0; i < 12 && QApplication::focusWidget(); ++i) {
            visited.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        dialog.done(-1);
    });
    dialog.exec();
    // In the order they are drawn, line by line: "Repeat Every" comes after the repeat count.
    EXPECT_EQ(visited, (std::vector<std::string>{"ebBatchName", "ckbBatchRepeat", "neRepeatCount", "neRepeatInterval",
                                                 "ckbBatchRepeatRandomize", "neMessageSendInterval",
                                                 "ckbMessageSendRandomize", "ckbRandomizeMessageOrder",
                                                 "ckEventSources", "cbReceiverSendPattern", "btnOK", "btnCancel"}));
}

// With cleared settings every tick is off, every number is 0 and the pattern is Sequential.
TEST_F(BatchSettings, FirstUseOpensWithEverythingOffAndSequential) {
    TfmBatchSettings dialog(nullptr, ThreeSources);
    for (const char* box :
         {"ckbBatchRepeat", "ckbBatchRepeatRandomize", "ckbMessageSendRandomize", "ckbRandomizeMessageOrder"})
        EXPECT_FALSE(Control<QCheckBox>(dialog, box)->isChecked()) << box;
    for (const char* edit : {"neRepeatCount", "neRepeatInterval", "neMessageSendInterval"})
        EXPECT_EQ(Control<QSpinBox>(dialog, edit)->value(), 0) << edit;
    EXPECT_EQ(Control<QComboBox>(dialog, "cbReceiverSendPattern")->currentText(), "Sequential");
    EXPECT_TRUE(Control<QLineEdit>(dialog, "ebBatchName")->text().isEmpty());
}

// The name is checked before the sources, so a blank or whitespace-only name is reported even when
// no source is ticked. Only a named batch with no tick gets the source message, and each refusal
// is a single error box.
TEST_F(BatchSettings, RefusesABlankNameFirstThenNoTickedSourceAndStoresNothing) {
    manager_test::TAnsweredBoxes boxes;
    struct {
        const char* Name;
        bool TickOne;
        const char* Refusal;
    } cases[] = {
        {"", true, "You must enter a batch name."},
        {" \t  ", true, "You must enter a batch name."},
        {"", false, "You must enter a batch name."},
        {"Nightly", false, "You must select at least one event source."},
    };
    for (const auto& c : cases) {
        boxes.Clear();
        TfmBatchSettings dialog(nullptr, ThreeSources);
        Control<QLineEdit>(dialog, "ebBatchName")->setText(c.Name);
        if (c.TickOne) Tick(dialog, {0});
        EXPECT_FALSE(ClickOK(dialog)) << c.Name;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.Name;
        EXPECT_EQ(boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
        EXPECT_EQ(boxes.Boxes()[0].Text, c.Refusal);
        // The controls stay as they were, and the unit is seconds already.
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebBatchName")->text(), c.Name);
        EXPECT_EQ(dialog.BatchSettings().MessageListSchedule().RepeatIntervalUnit(), TRepeatUnit::ruSecond);
        // BatchName stays empty because the settings are only filled on acceptance.
        EXPECT_TRUE(dialog.BatchSettings().BatchName().empty());
    }
    for (const auto& [name, value] : StoredKeys()) EXPECT_EQ(value, "") << name;
}

// The service reads the message interval as a signed 32-bit number: a negative one would
// travel as its unsigned pattern (-100 as 4294967196) and be refused there, after the dialog
// had closed. The dialog refuses it itself, stays open with every setting, and remembers none.
TEST_F(BatchSettings, MessageIntervalOutsideWhatTheServiceReadsIsRefusedAndNotRemembered) {
    manager_test::TAnsweredBoxes boxes;
    // Each of -100, -1 and INT_MIN is refused with exactly one error text. The randomize box and
    // row 1 are ticked to show that the rest of the form is kept as it was.
    for (const int interval : {-100, -1, INT_MIN}) {
        boxes.Clear();
        TfmBatchSettings dialog(nullptr, ThreeSources);
        Control<QLineEdit>(dialog, "ebBatchName")->setText("Nightly");
        Control<QCheckBox>(dialog, "ckbMessageSendRandomize")->setChecked(true);
        auto* edit = Control<QSpinBox>(dialog, "neMessageSendInterval");
        edit->setValue(interval);
        Tick(dialog, {1});
        EXPECT_FALSE(ClickOK(dialog)) << interval;
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{"The message send interval must be from 0 to 2147483647 MSec."})
            << interval;
        // The index is guarded so that a missing box fails on the text comparison above instead of
        // reading past the end.
        if (!boxes.Boxes().empty()) {
            EXPECT_EQ(boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
        }
        EXPECT_EQ(edit->value(), interval);
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebBatchName")->text(), "Nightly");
        EXPECT_EQ(Ticks(dialog), (std::vector<bool>{false, true, false}));
        EXPECT_TRUE(dialog.BatchSettings().BatchName().empty());
        for (const auto& [name, value] : StoredKeys()) EXPECT_EQ(value, "") << name << " after " << interval;
    }
    // The ends of the range go through as they are.
    for (const int interval : {0, INT_MAX}) {
        boxes.Clear();
        TfmBatchSettings dialog(nullptr, ThreeSources);
        Control<QLineEdit>(dialog, "ebBatchName")->setText("Nightly");
        Control<QSpinBox>(dialog, "neMessageSendInterval")->setValue(interval);
        Tick(dialog, {0});
        ASSERT_TRUE(ClickOK(dialog)) << interval;
        EXPECT_TRUE(boxes.Boxes().empty());
        // The accepted value is held unsigned, so INT_MAX compares equal after the cast, and the
        // key stores the plain decimal text.
        EXPECT_EQ(dialog.BatchSettings().MessageListSchedule().MessageIntervalMSec(), static_cast<uint32_t>(interval));
        EXPECT_EQ(TUtilities::GetFormKey(Section, "MessageSendInterval"), std::to_string(interval));
    }
}

TEST_F(BatchSettings, AcceptedDialogHandsBackTheSettingsItWasGiven) {
    manager_test::TAnsweredBoxes boxes;
    TfmBatchSettings dialog(nullptr, ThreeSources);
    // The blank-name check ignores the surrounding spaces, yet the name is handed back with them.
    Control<QLineEdit>(dialog, "ebBatchName")->setText("  Nightly audit ");
    Control<QCheckBox>(dialog, "ckbBatchRepeat")->setChecked(true);
    Control<QSpinBox>(dialog, "neRepeatInterval")->setValue(30);
    Control<QSpinBox>(dialog, "neRepeatCount")->setValue(5);
    Control<QCheckBox>(dialog, "ckbBatchRepeatRandomize")->setChecked(true);
    Control<QSpinBox>(dialog, "neMessageSendInterval")->setValue(250);
    Control<QCheckBox>(dialog, "ckbMessageSendRandomize")->setChecked(true);
    Control<QCheckBox>(dialog, "ckbRandomizeMessageOrder")->setChecked(true);
    Control<QComboBox>(dialog, "cbReceiverSendPattern")->setCurrentIndex(spAll);
    // Rows are ticked as 2 then 1 to show that the result follows list order.
    Tick(dialog, {2, 1});

    ASSERT_TRUE(ClickOK(dialog));
    EXPECT_TRUE(boxes.Boxes().empty());

    const TEventLogBatchSettings& settings = dialog.BatchSettings();
    EXPECT_EQ(settings.BatchName(), "  Nightly audit ");
    const TMessageListSchedule& schedule = settings.MessageListSchedule();
    EXPECT_TRUE(schedule.RepeatEvent());
    EXPECT_EQ(schedule.RepeatInterval(), 30);
    EXPECT_EQ(schedule.RepeatIntervalUnit(), TRepeatUnit::ruSecond);
    EXPECT_EQ(schedule.RepeatCount(), 5);
    EXPECT_TRUE(schedule.RandomRepeatInterval());
    EXPECT_EQ(schedule.MessageIntervalMSec(), 250u);
    EXPECT_TRUE(schedule.RandomMessageInterval());
    EXPECT_TRUE(schedule.RandomMessageOrder());
    EXPECT_FALSE(schedule.StartTimeSet());
    EXPECT_EQ(settings.SendPattern(), spAll);
    // Ticked rows in list order, whatever order they were ticked in.
    EXPECT_EQ(settings.EventSources(), Sources({{"System", "Plinthar Audit"}, {"Security", "Plinthar Logon"}}));

    // Ticks are stored as True or False text, numbers as decimal, and the send pattern as its
    // combo index, which is 2 for spAll here.
    EXPECT_EQ(StoredKeys(), (std::map<std::string, std::string>{{"BatchRepeat", "True"},
                                                                {"RepeatInterval", "30"},
                                                                {"BatchRepeatRandomize", "True"},
                                                                {"MessageSendInterval", "250"},
                                                                {"MessageSendRandomize", "True"},
                                                                {"RandomizeMessageOrder", "True"},
                                                                {"ReceiverSendPattern", "2"},
                                                                {"RepeatCount", "5"}}));
}

// With repeat off, the schedule's repeat interval and count stay 0. The keys still keep the values
// typed into the edits, so those values come back next time.
TEST_F(BatchSettings, WithoutRepeatTheScheduleKeepsItsDefaultsButTheEditsAreRemembered) {
    TfmBatchSettings dialog(nullptr, Sources({{"Application", "Plinthar"}}));
    Control<QLineEdit>(dialog, "ebBatchName")->setText("Once");
    Control<QSpinBox>(dialog, "neRepeatInterval")->setValue(30);
    Control<QSpinBox>(dialog, "neRepeatCount")->setValue(5);
    ASSERT_TRUE(ClickOK(dialog));

    const TMessageListSchedule& schedule = dialog.BatchSettings().MessageListSchedule();
    EXPECT_FALSE(schedule.RepeatEvent());
    EXPECT_EQ(schedule.RepeatInterval(), 0);
    EXPECT_EQ(schedule.RepeatCount(), 0);
    EXPECT_EQ(dialog.BatchSettings().EventSources(), Sources({{"Application", "Plinthar"}}));
    EXPECT_EQ(TUtilities::GetFormKey(Section, "BatchRepeat"), "False");
    EXPECT_EQ(TUtilities::GetFormKey(Section, "RepeatInterval"), "30");
    EXPECT_EQ(TUtilities::GetFormKey(Section, "RepeatCount"), "5");
}

// The first dialog is accepted inside its own scope. The second reads the stored keys, including a
// negative repeat interval, but opens with a blank name and no ticked source, as those are not
// remembered.
TEST_F(BatchSettings, NextDialogOpensWithTheAcceptedChoicesButNotNameOrSources) {
    {
        TfmBatchSettings dialog(nullptr, ThreeSources);
        Control<QLineEdit>(dialog, "ebBatchName")->setText("Nightly");
        Control<QCheckBox>(dialog, "ckbBatchRepeat")->setChecked(true);
        Control<QSpinBox>(dialog, "neRepeatInterval")->setValue(-15);
        Control<QSpinBox>(dialog, "neRepeatCount")->setValue(3);
        Control<QSpinBox>(dialog, "neMessageSendInterval")->setValue(1200);
        Control<QCheckBox>(dialog, "ckbMessageSendRandomize")->setChecked(true);
        Control<QComboBox>(dialog, "cbReceiverSendPattern")->setCurrentIndex(spRandom);
        Tick(dialog, {0});
        ASSERT_TRUE(ClickOK(dialog));
    }
    TfmBatchSettings dialog(nullptr, ThreeSources);
    EXPECT_TRUE(Control<QCheckBox>(dialog, "ckbBatchRepeat")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(dialog, "neRepeatInterval")->value(), -15);
    EXPECT_EQ(Control<QSpinBox>(dialog, "neRepeatCount")->value(), 3);
    EXPECT_EQ(Control<QSpinBox>(dialog, "neMessageSendInterval")->value(), 1200);
    EXPECT_TRUE(Control<QCheckBox>(dialog, "ckbMessageSendRandomize")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, "ckbBatchRepeatRandomize")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(dialog, "ckbRandomizeMessageOrder")->isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog, "cbReceiverSendPattern")->currentText(), "Random");
    EXPECT_TRUE(Control<QLineEdit>(dialog, "ebBatchName")->text().isEmpty());
    EXPECT_EQ(Ticks(dialog), (std::vector<bool>{false, false, false}));
}

// Only the exact text True ticks a box, so true, TRUE and 1 leave it off. Numbers also take a
// dollar-prefixed hex form, $1F giving 31, and a negative number is kept. Fractions, values beyond
// int and words give 0, and a pattern out of range or not a number opens as Sequential.
TEST_F(BatchSettings, StoredValuesAreReadStrictly) {
    struct {
        const char* Name;
        const char* Stored;
        const char* Control;
        int Expected;  // a number, a tick (0/1) or the send-pattern index
    } cases[] = {
        {"BatchRepeat", "True", "ckbBatchRepeat", 1},
        {"BatchRepeat", "true", "ckbBatchRepeat", 0},
        {"BatchRepeat", "TRUE", "ckbBatchRepeat", 0},
        {"RandomizeMessageOrder", "1", "ckbRandomizeMessageOrder", 0},
        {"RepeatInterval", "45", "neRepeatInterval", 45},
        {"RepeatInterval", "$1F", "neRepeatInterval", 31},
        {"RepeatInterval", "4.5", "neRepeatInterval", 0},
        {"RepeatInterval", "99999999999", "neRepeatInterval", 0},
        {"MessageSendInterval", "-250", "neMessageSendInterval", -250},
        {"RepeatCount", "ten", "neRepeatCount", 0},
        {"ReceiverSendPattern", "2", "cbReceiverSendPattern", spAll},
        {"ReceiverSendPattern", "7", "cbReceiverSendPattern", spSequential},
        {"ReceiverSendPattern", "-1", "cbReceiverSendPattern", spSequential},
        {"ReceiverSendPattern", "All", "cbReceiverSendPattern", spSequential},
    };
    // Each case starts from cleared settings with one stored key and a new dialog. The value shown
    // stays -1 when the control is none of the three kinds.
    for (const auto& c : cases) {
        manager_test::ClearFormSettings();
        ASSERT_TRUE(TUtilities::SetFormKey(Section, c.Name, c.Stored));
        TfmBatchSettings dialog(nullptr, ThreeSources);
        QWidget* control = dialog.findChild<QWidget*>(c.Control);
        int shown = -1;
        if (auto* box = qobject_cast<QCheckBox*>(control)) shown = box->isChecked() ? 1 : 0;
        if (auto* edit = qobject_cast<QSpinBox*>(control)) shown = edit->value();
        if (auto* combo = qobject_cast<QComboBox*>(control)) shown = combo->currentIndex();
        EXPECT_EQ(shown, c.Expected) << c.Name << " = " << c.Stored;
    }
}

// Cancel closes with Rejected and stores no key, even for controls already changed.
TEST_F(BatchSettings, CancelRemembersNothing) {
    TfmBatchSettings dialog(nullptr, ThreeSources);
    Control<QLineEdit>(dialog, "ebBatchName")->setText("Nightly");
    Control<QCheckBox>(dialog, "ckbBatchRepeat")->setChecked(true);
    dialog.show();
    Control<QPushButton>(dialog, "btnCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    for (const auto& [name, value] : StoredKeys()) EXPECT_EQ(value, "") << name;
}

// A negative number shows as its magnitude in brackets, so INT_MIN shows as (2147483648), one past
// INT_MAX.
TEST_F(BatchSettings, IntervalEditsShowNegativeNumbersInBracketsAndTakeEitherForm) {
    TfmBatchSettings dialog(nullptr, ThreeSources);
    auto* edit = Control<QSpinBox>(dialog, "neMessageSendInterval");
    edit->setValue(-250);
    EXPECT_EQ(edit->text(), "(250)");
    edit->setValue(INT_MIN);
    EXPECT_EQ(edit->text(), "(2147483648)");
    struct {
        const char* Typed;
        int Value;
    } cases[] = {{"(40)", -40}, {"-40", -40}, {"40", 40}, {"0", 0}};
    for (const auto& c : cases) {
        // Each case starts from 7, selects the whole text so that typing replaces it, and commits
        // with interpretText. The bracket form and the minus form both read back as negative.
        edit->setValue(7);
        edit->selectAll();
        QTest::keyClicks(edit, c.Typed);
        edit->interpretText();
        EXPECT_EQ(edit->value(), c.Value) << c.Typed;
    }
    // The repeat count has no bracket form.
    auto* count = Control<QSpinBox>(dialog, "neRepeatCount");
    // Set to -3, the repeat count shows a plain minus sign.
    count->setValue(-3);
    EXPECT_EQ(count->text(), "-3");
}

}  // namespace

// The console by keyboard alone: the focus leaves every grid by Tab, Enter presses
// the focused button, the grid's commands have keys shown in its menu, Shift+F10
// opens a context menu and the columns sort from that menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QSortFilterProxyModel>
#include <QTableView>

#include "DialogTestSupport.h"
#include "KeyboardTestSupport.h"
#include "MainWindowFixture.h"
#include "ManagerTestSupport.h"
#include "manager/BatchSettings.h"
#include "manager/MessageEdit.h"
#include "manager/MsgClassSelect.h"
#include "manager/TerminateBatch.h"

using namespace manager_test;

namespace {

// The fixture builds a main window showing three messages, makes row 0 current, activates the
// window and focuses the grid, so every test starts its keys from the first row.
class MainWindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetManagerSettings();
        Window = MakeMainWindow();
        TEventLogMessageList list;
        // The second argument is the category: record 0 has 2, record 1 has 0 and record 2 has 1,
        // which the sort test's expected orders rely on.
        list.Add(MakeMessage("Login", 2, 0x00001000, "User bob logged on"));
        list.Add(MakeMessage("Audit", 0, 0x40001001, "Policy changed"));
        list.Add(MakeMessage("Backup", 1, 0xC003100F, "Backup failed"));
        ShowAndSelect(*Window, list, {});
        // ClearAndSelect with Rows makes row 0 current and selected as a whole row, so a Down
        // press moves to row 1.
        Grid()->selectionModel()->setCurrentIndex(Grid()->model()->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Activate(*Window);
        FocusOn(*Window, "gMessages");
    }
    void TearDown() override { ClearFormSettings(); }

    QTableView* Grid() const { return Window->findChild<QTableView*>("gMessages"); }
    QMenu* Menu() const { return Window->findChild<QMenu*>("ppmMessages"); }
    int CurrentRow() const { return Grid()->currentIndex().row(); }
    // The window titles of the dialogs AKey opened from the grid, each closed with Cancel.
    QStringList DialogsOpenedBy(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
        QStringList titles;
        // Each dialog's title is recorded and the dialog rejected at once, so no record is added
        // and later calls see the same three rows.
        OnNextDialog([&titles](QDialog& ADialog) {
            titles << ADialog.windowTitle();
            ADialog.reject();
        });
        // Focus is restored first, because a dialog that just closed may leave no window active.
        FocusOn(*Window, "gMessages");
        QTest::keyClick(Grid(), AKey, AModifiers);
        return titles;
    }

    std::unique_ptr<TfmMain> Window;
};

}  // namespace

TEST_F(MainWindowKeys, TabAndShiftTabLeaveTheFilledGridAndArrowsMoveInIt) {
    QTest::keyClick(Grid(), Qt::Key_Down);
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(FocusName(), "gMessages");

    // One Tab leaves the grid, one Shift+Tab returns to it, and a second Shift+Tab moves to the
    // control before it, so focus is not trapped in the grid either way.
    const QStringList forward = TabWalk(Qt::Key_Tab, 1);
    EXPECT_NE(forward, QStringList{"gMessages"});
    EXPECT_EQ(TabWalk(Qt::Key_Tab, 1, Qt::ShiftModifier), QStringList{"gMessages"});
    EXPECT_NE(TabWalk(Qt::Key_Tab, 1, Qt::ShiftModifier), QStringList{"gMessages"});
    // The walk leaves the cells alone.
    EXPECT_EQ(CurrentRow(), 1);

    // Tab runs through the whole window and comes back to the grid: the ribbon's
    // commands and its Settings tab are reachable.
    FocusOn(*Window, "gMessages");
    // The walk is capped at 30 presses; within them it must pass a ribbon command and the log memo
    // and come back round to the grid.
    const QStringList walk = TabWalk(Qt::Key_Tab, 30);
    EXPECT_TRUE(walk.contains("btnLoadFromFile")) << walk.join(' ').toStdString();
    EXPECT_TRUE(walk.contains("memLog")) << walk.join(' ').toStdString();
    EXPECT_TRUE(walk.contains("gMessages")) << walk.join(' ').toStdString();
    FocusOn(*Window, "gMessages");
    // Tabs forward one press at a time until the ribbon's tab bar dxrMain has the focus, giving up
    // after 30.
    for (int i = 0; i < 30 && FocusName() != "dxrMain"; ++i) TabWalk(Qt::Key_Tab, 1);
    ASSERT_EQ(FocusName(), "dxrMain");
    // Right on the tab bar switches to the Settings tab, whose first control then takes the next
    // Tab.
    Press(Qt::Key_Right);
    EXPECT_EQ(Window->findChild<QTabWidget*>("dxrMain")->currentWidget()->objectName(), "tabSettings");
    EXPECT_EQ(TabWalk(Qt::Key_Tab, 1), QStringList{"btnManagerSettings"});
}

TEST_F(MainWindowKeys, ShiftF10OpensTheGridsMenuWhoseCommandsShowTheirKeys) {
    // Shift+F10 must open the grid's own context menu, ppmMessages, as the active popup.
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::activePopupWidget(), Menu());
    // Escape closes the menu and hands the focus back to the grid.
    Press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(FocusName(), "gMessages");

    struct {
        const char* Item;
        QString Shown;
    } items[] = {{"ppmiNew", "Ins"}, {"ppmiEdit", "F2"}, {"ppmiSelectAll", "Ctrl+A"}, {"ppmiBatchJob", "Ctrl+B"}};
    for (const auto& item : items) {
        auto* action = Window->findChild<QAction*>(item.Item);
        ASSERT_NE(action, nullptr) << item.Item;
        EXPECT_EQ(action->shortcut().toString(), item.Shown) << item.Item;
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << item.Item;
    }
    // The Send To submenu's key is set on its menu action, not on an item inside it.
    EXPECT_EQ(Menu()->findChild<QMenu*>("ppmiSendTo")->menuAction()->shortcut().toString(), "Ctrl+T");
}

TEST_F(MainWindowKeys, TheGridsCommandsRunFromTheirKeys) {
    // Ins and Ctrl+N open the dialog for a new message; F2, Return and Enter open it for editing
    // the current one; both are titled "Event Log Message".
    EXPECT_EQ(DialogsOpenedBy(Qt::Key_Insert), QStringList{"Event Log Message"});
    EXPECT_EQ(DialogsOpenedBy(Qt::Key_N, Qt::ControlModifier), QStringList{"Event Log Message"});
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return, Qt::Key_Enter})
        EXPECT_EQ(DialogsOpenedBy(key), QStringList{"Event Log Message"}) << key;
    // The count would grow past 3 if any cancelled dialog had still added a record.
    EXPECT_EQ(Window->DataSource().GetRecordCount(), 3);  // every dialog was cancelled

    // Ctrl+A selects all three records, which are reported by index.
    QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Window->SelectedRecordIndices(), (std::vector<int>{0, 1, 2}));
    // Send To and Create Batch Job come with a service's configuration: before it, their keys do nothing.
    QTest::keyClick(Grid(), Qt::Key_T, Qt::ControlModifier);
    // Ctrl+T opens no popup while no service configuration has arrived.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainWindowKeys, TheColumnsSortFromTheMenuByKeyboard) {
    // Shift+F10, the last item (Sort By), its submenu, third column (Category).
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::activePopupWidget(), Menu());
    // Up on a freshly opened menu wraps to its last item, Sort By, and Right opens that item's
    // submenu.
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    ASSERT_NE(QApplication::activePopupWidget(), Menu());
    // Two Downs from the first column reach the third column, section 2, which Return then sorts
    // ascending.
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QHeaderView* header = Grid()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Maps each displayed row back to its source row, giving record indices in the order shown.
    auto viewOrder = [this] {
        auto* sorted = qobject_cast<QSortFilterProxyModel*>(Grid()->model());
        std::vector<int> records;
        for (int row = 0; row < sorted->rowCount(); ++row) records.push_back(sorted->mapToSource(sorted->index(row, 0)).row());
        return records;
    };
    EXPECT_EQ(viewOrder(), (std::vector<int>{1, 2, 0}));  // categories 0, 1, 2

    // The same menu again: Descending, then List Order.
    FocusOn(*Window, "gMessages");
    Press(Qt::Key_F10, Qt::ShiftModifier);
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    for (int i = 0; i < 5; ++i) Press(Qt::Key_Down);  // past the five columns to Descending
    Press(Qt::Key_Return);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Descending categories 2, 1, 0 belong to records 0, 2 and 1.
    EXPECT_EQ(viewOrder(), (std::vector<int>{0, 2, 1}));
    FocusOn(*Window, "gMessages");
    Press(Qt::Key_F10, Qt::ShiftModifier);
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    Press(Qt::Key_Up);  // List Order, the last
    Press(Qt::Key_Return);
    // List Order restores the records' own order, 0, 1, 2.
    EXPECT_EQ(viewOrder(), (std::vector<int>{0, 1, 2}));
}

// Across four dialogs, a key press on Cancel rejects, on OK accepts, and on an edit, grid or list
// accepts as if OK were pressed.
TEST(DialogKeys, EnterPressesTheFocusedButtonAndIsOkElsewhere) {
    TAnsweredBoxes boxes;
    ClearFormSettings();
    TEventLogBatchSettingsList batches;
    TEventLogBatchSettings nightly;
    nightly.SetBatchName("Nightly");
    batches.Add(nightly);
    TEventSourceList sources;
    sources.Add(TEventSource("Application", "Plinthar"));

    for (const char* control : {"btnCancel", "btnOK", "<edit>"}) {
        // Only the Cancel button yields Rejected; OK and the input control both yield Accepted.
        const int expected = std::string(control) == "btnCancel" ? QDialog::Rejected : QDialog::Accepted;
        {
            TfmMsgClassSelect dialog;
            Control<QLineEdit>(dialog, "ebMsgClass")->setText("Critical");
            // A control name starting with '<' stands for the dialog's own input control, so the
            // third pass presses the key there instead of on a button.
            EXPECT_EQ(PressKey(dialog, control[0] == '<' ? "ebMsgClass" : control, Qt::Key_Return), expected)
                << control;
        }
        {
            TfmMessageEdit dialog(nullptr, nullptr);
            Control<QLineEdit>(dialog, "ebLogMessage")->setText("User bob logged on");
            // This dialog gets the keypad Enter key while the others get Return, so both keys are
            // covered.
            EXPECT_EQ(PressKey(dialog, control[0] == '<' ? "ebLogMessage" : control, Qt::Key_Enter), expected)
                << control;
        }
        {
            TfmTerminateBatch dialog(nullptr, batches);
            Control<QTableView>(dialog, "tvBatches")->selectRow(0);
            EXPECT_EQ(PressKey(dialog, control[0] == '<' ? "tvBatches" : control, Qt::Key_Return), expected) << control;
            // The chosen batch's name comes back only on accept; after Cancel it is empty.
            EXPECT_EQ(dialog.BatchName(), expected == QDialog::Accepted ? "Nightly" : "") << control;
        }
        {
            TfmBatchSettings dialog(nullptr, sources);
            Control<QLineEdit>(dialog, "ebBatchName")->setText("Nightly");
            EXPECT_EQ(PressKey(dialog, control[0] == '<' ? "ckEventSources" : control, Qt::Key_Return), expected)
                << control;
        }
    }
    // No box was raised, so every accept passed its checks because each dialog's required field
    // was filled.
    EXPECT_TRUE(boxes.Boxes().empty());
    ClearFormSettings();
}

TEST(DialogKeys, TabLeavesTheBatchGridForOkAndCancel) {
    TEventLogBatchSettingsList batches;
    for (const char* name : {"Nightly", "Logon storm"}) {
        TEventLogBatchSettings settings;
        settings.SetBatchName(name);
        batches.Add(settings);
    }
    TfmTerminateBatch dialog(nullptr, batches);
    Activate(dialog);
    EXPECT_EQ(FocusName(), "tvBatches");
    // From the grid, Tab walks to OK, then Cancel, then back to the grid; Shift+Tab walks the same
    // ring backwards.
    EXPECT_EQ(TabWalk(Qt::Key_Tab, 3), (QStringList{"btnOK", "btnCancel", "tvBatches"}));
    EXPECT_EQ(TabWalk(Qt::Key_Tab, 3, Qt::ShiftModifier), (QStringList{"btnCancel", "btnOK", "tvBatches"}));
    // Down still moves within the grid after the walk, from row 0 to row 1, so tabbing left the
    // current row alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(Control<QTableView>(dialog, "tvBatches")->currentIndex().row(), 1);
}

/*
 * Tests for the Terminate Batch dialog and the grid data source behind it, driven through the
 * dialog's own widgets. Batches builds a settings list from names, and the grid, name,
 * row-selection and OK-click helpers let each test fill the dialog, pick a view row as a user
 * would and read back the outcome. The tests that open message boxes first set up a
 * manager_test::TAnsweredBoxes and check its recorded texts and kinds afterwards. The tests driven
 * by exec schedule their clicks and keys on a zero timer so they run inside the dialog's own event
 * loop.
 */
#include "manager/TerminateBatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"

namespace {

// Keeps the given order and sets nothing but the batch name, so the tests can check order and
// exact text.
TEventLogBatchSettingsList Batches(std::initializer_list<const char*> ANames) {
    TEventLogBatchSettingsList list;
    for (const char* name : ANames) {
        TEventLogBatchSettings settings;
        settings.SetBatchName(name);
        list.Add(settings);
    }
    return list;
}

QTableView* Grid(TfmTerminateBatch& ADialog) { return ADialog.findChild<QTableView*>("tvBatches"); }

// Reads column 0 of every row through the view's model, so it reports the order shown after any
// sorting, not the order of the list the dialog was given.
std::vector<std::string> ShownNames(TfmTerminateBatch& ADialog) {
    std::vector<std::string> names;
    QAbstractItemModel* model = Grid(ADialog)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.push_back(model->index(row, 0).data().toString().toStdString());
    return names;
}

void SelectViewRow(TfmTerminateBatch& ADialog, int ARow) {
    QTableView* grid = Grid(ADialog);
    // ClearAndSelect with Rows selects the whole row and makes it current, as a click would, and
    // drops any earlier selection.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(ARow, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Clicks OK on the shown dialog; true when it closed with OK.
bool ClickOK(TfmTerminateBatch& ADialog) {
    ADialog.show();
    ADialog.findChild<QPushButton*>("btnOK")->click();
    // True only if clicking OK hid the dialog and left its result Accepted; a refusal leaves it
    // shown, and the hide below then resets it before the next check.
    const bool accepted = !ADialog.isVisible() && ADialog.result() == QDialog::Accepted;
    ADialog.hide();
    return accepted;
}

TEST(TerminateBatchGridDataSource, ShowsTheBatchNamesOfItsOwnCopy) {
    TEventLogBatchSettingsList list = Batches({"Nightly audit", "Logon storm"});
    // The source is built from the list, which is then renamed and cleared; the checks below pass
    // only if the source kept its own copy.
    TerminateBatch::TGridDataSource source(list);
    list[0].SetBatchName("changed afterwards");
    list.Clear();

    EXPECT_EQ(source.GetRecordCount(), 2);
    EXPECT_EQ(source.GetValue(0, 0).toString(), "Nightly audit");
    EXPECT_EQ(source.GetValue(1, 0).toString(), "Logon storm");
    // Column 1 is past the only column, so it yields an invalid QVariant rather than a name.
    EXPECT_FALSE(source.GetValue(1, 1).isValid());
    EXPECT_EQ(source.Batches()[1].BatchName(), "Logon storm");
    EXPECT_EQ(source.columnCount(), 1);
    EXPECT_EQ(source.headerData(0, Qt::Horizontal).toString(), "Batch Name");

    // A default-built source has no batches: zero records and zero rows.
    TerminateBatch::TGridDataSource none;
    EXPECT_EQ(none.GetRecordCount(), 0);
    EXPECT_EQ(none.rowCount(), 0);
}

TEST(TerminateBatch, ShowsTheBatchesInTheServicesOrder) {
    TfmTerminateBatch dialog(nullptr, Batches({"zeta", "Alpha", "mid"}));
    EXPECT_EQ(ShownNames(dialog), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    EXPECT_EQ(Grid(dialog)->model()->headerData(0, Qt::Horizontal).toString(), "Batch Name");
    EXPECT_EQ(dialog.windowTitle(), "Terminate Batch");

    // ShowBatches replaces the rows rather than adding to them, and ClearBatches leaves none.
    dialog.ShowBatches(Batches({"Logon storm"}));
    EXPECT_EQ(ShownNames(dialog), (std::vector<std::string>{"Logon storm"}));
    dialog.ClearBatches();
    EXPECT_TRUE(ShownNames(dialog).empty());
}

// Three ways of having no picked row: an empty list, a row picked and then the list cleared, and a
// selection taken away. Each must show the same error box and keep the dialog open, hence three
// matching texts.
TEST(TerminateBatch, RefusesWithoutAPickedRow) {
    manager_test::TAnsweredBoxes boxes;
    TfmTerminateBatch empty(nullptr, TEventLogBatchSettingsList());
    EXPECT_FALSE(ClickOK(empty));

    TfmTerminateBatch cleared(nullptr, Batches({"Nightly audit"}));
    SelectViewRow(cleared, 0);
    cleared.ClearBatches();
    EXPECT_FALSE(ClickOK(cleared));

    // The operator took the highlight off the row (Ctrl+click).
    TfmTerminateBatch deselected(nullptr, Batches({"Nightly audit", "Logon storm"}));
    deselected.show();
    SelectViewRow(deselected, 1);
    Grid(deselected)->selectionModel()->clearSelection();
    EXPECT_FALSE(ClickOK(deselected));

    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(3, "You must select a batch."));
    for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.Kind, TMessageBoxKind::mbError);
}

TEST(TerminateBatch, HandsBackThePickedNameExactlyEvenFromASortedView) {
    manager_test::TAnsweredBoxes boxes;
    // The names carry leading and trailing spaces, a slash and non-ASCII letters, to show the name
    // handed back is not trimmed or re-encoded.
    TfmTerminateBatch dialog(nullptr, Batches({" Nightly audit ", "Logon storm", "Ärger/Ü"}));
    SelectViewRow(dialog, 0);
    ASSERT_TRUE(ClickOK(dialog));
    EXPECT_EQ(dialog.BatchName(), " Nightly audit ");

    // Descending by name, view row 0 is the last batch of the service's list.
    TfmTerminateBatch sorted(nullptr, Batches({" Nightly audit ", "Logon storm", "Ärger/Ü"}));
    Grid(sorted)->sortByColumn(0, Qt::DescendingOrder);
    // This holds the test to its premise, that descending order puts this name first, before the
    // pick relies on it.
    ASSERT_EQ(ShownNames(sorted).front(), "Ärger/Ü");
    SelectViewRow(sorted, 0);
    // Picking view row 0 of the sorted grid must return the third batch of the list, so the dialog
    // maps the view row back to its batch.
    ASSERT_TRUE(ClickOK(sorted));
    EXPECT_EQ(sorted.BatchName(), "Ärger/Ü");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(TerminateBatch, ClickingARowAndPressingEnterStopsThatBatch) {
    manager_test::TAnsweredBoxes boxes;
    TfmTerminateBatch dialog(nullptr, Batches({"Nightly audit", "Logon storm", "Audit sweep"}));
    // A zero timer fires once exec's event loop is running, so the clicks and keys reach a shown,
    // modal dialog.
    QTimer::singleShot(0, &dialog, [&] {
        QTableView* grid = Grid(dialog);
        const QRect row = grid->visualRect(grid->model()->index(1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        // Clicking view row 1 and pressing Down makes row 2 current, so "Audit sweep" is the
        // expected pick.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        // If Return did not close the dialog, done(-1) ends exec so the test fails on its result
        // instead of hanging.
        if (dialog.isVisible()) dialog.done(-1);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.BatchName(), "Audit sweep");
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(TerminateBatch, OpensWithTheGridFocusedAndItsFocusedRowPicked) {
    manager_test::TAnsweredBoxes boxes;
    TfmTerminateBatch dialog(nullptr, Batches({"Nightly audit", "Logon storm"}));
    QWidget* focused = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        // Activated at once, as in the batch settings' tab-order test.
        QApplication::setActiveWindow(&dialog);
        focused = QApplication::focusWidget();
        if (focused) QTest::keyClick(focused, Qt::Key_Return);
        if (dialog.isVisible()) dialog.done(-1);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The grid must hold focus, and with no click its current row 0 is taken as the pick.
    EXPECT_EQ(focused, Grid(dialog));
    EXPECT_EQ(dialog.BatchName(), "Nightly audit");
    EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace

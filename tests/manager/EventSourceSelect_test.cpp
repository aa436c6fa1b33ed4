/*
 * Tests for the dialog that picks event sources. It shows each offered source by its writer key in
 * a checkable list and leaves every item unticked. It refuses OK with an error box while nothing
 * is ticked, and hands back the ticked keys in list order. ClickOK presses the real OK button on a
 * shown dialog, then judges the outcome by whether the dialog closed and what its result was.
 */
#include "manager/EventSourceSelect.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"

namespace {

// Three sources with different channels, so the writer keys differ, for example "System/Plinthar
// Audit".
TEventSourceList ThreeSources() {
    TEventSourceList list;
    list.Add({"Application", "Plinthar"});
    list.Add({"System", "Plinthar Audit"});
    list.Add({"Security", "Plinthar Logon"});
    return list;
}

QListWidget* SourceList(TfmEventSourceSelect& ADialog) { return ADialog.findChild<QListWidget*>("ckEventSources"); }

// Clicks OK on the shown dialog; true when it closed with OK.
bool ClickOK(TfmEventSourceSelect& ADialog) {
    ADialog.show();
    ADialog.findChild<QPushButton*>("btnOK")->click();
    // A refused OK leaves the dialog visible, so success needs both a hidden dialog and an
    // Accepted result; hiding afterwards resets the dialog for the next click.
    const bool accepted = !ADialog.isVisible() && ADialog.result() == QDialog::Accepted;
    ADialog.hide();
    return accepted;
}

TEST(EventSourceSelect, ListsWriterKeysAndTicksNothingItselfEvenForOneSource) {
    TEventSourceList one;
    one.Add({"Application", "Plinthar"});
    // Both a single source and three are tried, so even a lone offered source is never pre-ticked.
    for (const TEventSourceList& offered : {one, ThreeSources()}) {
        TfmEventSourceSelect dialog(nullptr, offered);
        QListWidget* list = SourceList(dialog);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), offered.Count());
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->text().toStdString(), offered[i].WriterKey());
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
        }
    }
}

TEST(EventSourceSelect, RefusesWhenNothingIsTickedAndStaysOpen) {
    manager_test::TAnsweredBoxes boxes;
    TfmEventSourceSelect dialog(nullptr, ThreeSources());
    EXPECT_FALSE(ClickOK(dialog));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(boxes.Boxes()[0].Text, "You must select at least one Event Source.");
    EXPECT_TRUE(dialog.SelectedSources().empty());

    // An empty list also refuses; its box is added to the same collector, which brings the count
    // to 2.
    TfmEventSourceSelect empty(nullptr, TEventSourceList());
    EXPECT_FALSE(ClickOK(empty));
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST(EventSourceSelect, HandsBackTheTickedWriterKeysInListOrder) {
    manager_test::TAnsweredBoxes boxes;
    TfmEventSourceSelect dialog(nullptr, ThreeSources());
    // Items are ticked in the order 2 then 0, yet the result starts with index 0, so the order
    // comes from the list, not from the ticking.
    SourceList(dialog)->item(2)->setCheckState(Qt::Checked);
    SourceList(dialog)->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(ClickOK(dialog));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dialog.SelectedSources(), (std::vector<std::string>{"Application/Plinthar", "Security/Plinthar Logon"}));
}

}  // namespace

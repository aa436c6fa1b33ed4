// What a screen reader hears of the console's windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

#include "AccessibilityTestSupport.h"
#include "DialogTestSupport.h"
#include "MainWindowFixture.h"
#include "ManagerTestSupport.h"
#include "manager/BatchSettings.h"
#include "manager/CategorySelect.h"
#include "manager/ConfigEdit.h"
#include "manager/EventSourceDetail.h"
#include "manager/EventSourceSelect.h"
#include "manager/MessageEdit.h"
#include "manager/MessageIDSelect.h"
#include "manager/MessageTypeSelect.h"
#include "manager/MsgClassSelect.h"
#include "manager/TerminateBatch.h"

using namespace manager_test;

namespace {

// Two sources on two channels, so the source lists below show more than one row and the batch
// dialog leaves both unticked.
TEventSourceList TwoSources() {
    TEventSourceList sources;
    sources.Add(TEventSource("Application", "Plinthar"));
    sources.Add(TEventSource("System", "Plinthar Audit"));
    return sources;
}

}  // namespace

// Each dialog is built as a temporary, shown, and then checked, and SCOPED_TRACE puts its window
// title on any failure. Settings are reset first and cleared at the end, so choices remembered by
// other tests cannot change the controls. The terminate dialog gets one default batch so that its
// list has a row.
TEST(Accessibility, EveryControlOfEveryDialogIsNamedByItsOwnCaption) {
    ResetManagerSettings();
    TEventLogBatchSettingsList batches;
    batches.Add(TEventLogBatchSettings());
    // Taking an rvalue reference lets each call pass a freshly built dialog, which is destroyed
    // when the call ends.
    const auto check = [](QDialog&& ADialog) {
        SCOPED_TRACE(ADialog.windowTitle().toStdString());
        ADialog.show();
        ExpectEveryControlNamedByItsOwnCaption(ADialog);
    };
    check(TfmMsgClassSelect());
    check(TfmMessageTypeSelect());
    check(TfmCategorySelect());
    check(TfmMessageIDSelect());
    check(TfmMessageEdit(nullptr, nullptr));
    check(TfmBatchSettings(nullptr, TwoSources()));
    check(TfmEventSourceSelect(nullptr, TwoSources()));
    check(TfmTerminateBatch(nullptr, batches));
    check(TfmConfigEdit(nullptr));
    check(TfmEventSourceDetail(nullptr));
    ClearFormSettings();
}

TEST(Accessibility, TheMainWindowsControlsAreNamedByTheirOwnCaptions) {
    ResetManagerSettings();
    auto window = MakeMainWindow();
    window->show();
    ExpectEveryControlNamedByItsOwnCaption(*window);
    // Beyond the general check, two controls are tied to exact names: the grid to its caption and
    // the load button to its text.
    EXPECT_EQ(AccessibleName(window->findChild<QTableView*>("gMessages")), "Messages");
    EXPECT_EQ(AccessibleName(window->findChild<QWidget*>("btnLoadFromFile")), "Load From File");
}

// The check lists and the config file edit are compared name by name. The IP edit shows that a
// caption beside a control gives it both its name and its single label relation.
TEST(Accessibility, TheListsAndTheConfigFileFieldHaveNames) {
    ResetManagerSettings();
    TfmBatchSettings batch(nullptr, TwoSources());
    EXPECT_EQ(AccessibleName(Control<QListWidget>(batch, "ckEventSources")), "Event Sources");
    TfmEventSourceSelect sendTo(nullptr, TwoSources());
    EXPECT_EQ(AccessibleName(Control<QListWidget>(sendTo, "ckEventSources")), "Event Sources");
    TfmConfigEdit settings(nullptr);
    EXPECT_EQ(AccessibleName(Control<QLineEdit>(settings, "ebConfigFile")), "Config File");
    // A caption beside its control labels it, and the name is the caption's.
    auto* host = Control<QLineEdit>(settings, "ebEndPointIP");
    EXPECT_EQ(AccessibleName(host), "Rest Host");
    ASSERT_EQ(LabelsOf(host).size(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(LabelsOf(host).front())->text(), "Rest Host");
}

// Each detail label reads as its caption and value joined by a colon and a space, and follows the
// selected message ID. With no selection (index -1), the severity label reads as its caption
// alone.
TEST(Accessibility, TheMessageIdDetailsAreReadAsCaptionAndValue) {
    ClearFormSettings();
    TfmMessageIDSelect dialog;
    auto* list = Control<QComboBox>(dialog, "cbMessageID");
    list->setCurrentIndex(3);  // 0xC0001003
    struct {
        const char* Label;
        QString Read;
    } cases[] = {
        {"lbSeverity", "Severity: Error"},
        {"lbFacility", "Facility: System"},
        {"lbFacilityCode", "Facility Code: 0x1003"},
    };
    for (const auto& c : cases) EXPECT_EQ(AccessibleName(Control<QLabel>(dialog, c.Label)), c.Read) << c.Label;
    list->setCurrentIndex(14);  // 0x8003100E
    EXPECT_EQ(AccessibleName(Control<QLabel>(dialog, "lbFacility")), "Facility: IO");
    EXPECT_EQ(AccessibleName(Control<QLabel>(dialog, "lbFacilityCode")), "Facility Code: 0x100E");
    list->setCurrentIndex(-1);
    EXPECT_EQ(AccessibleName(Control<QLabel>(dialog, "lbSeverity")), "Severity");
    ClearFormSettings();
}

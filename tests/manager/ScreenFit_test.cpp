// Every window fits a 1920x1080 screen at twice the scale (960x540 layout pixels):
// at its smallest size, with its controls scrolling where they cannot shrink.
#include "manager/ScreenFit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "KeyboardTestSupport.h"
#include "MainWindowFixture.h"
#include "ManagerTestSupport.h"
#include "manager/BaseModalForm.h"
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

// A dialog laid out for more than any screen's height.
class TTallProbe : public TfmBaseModalForm {
public:
    TTallProbe() {
        auto* layout = new QVBoxLayout(pnModal);
        auto* top = new QLineEdit(pnModal);
        top->setObjectName("ebTop");
        layout->addWidget(top);
        layout->addSpacing(3000);
        Bottom = new QLineEdit(pnModal);
        Bottom->setObjectName("ebBottom");
        layout->addWidget(Bottom);
        SetClientSize(400, 3200);
    }
    bool AcceptDialog() override { return true; }
    QLineEdit* Bottom;
};

const QSize FullHdAtTwice = QSize(1920 / 2, 1080 / 2) - WindowFrameAllowance();

TEventSourceList Sources(int ACount) {
    TEventSourceList sources;
    for (int i = 0; i < ACount; ++i) sources.Add(TEventSource("Application", "Plinthar " + std::to_string(i)));
    return sources;
}

// The smallest a window can be drawn: its layout's minimum, which a scrolling page keeps small.
QSize Smallest(QWidget& AWindow) { return AWindow.minimumSizeHint().expandedTo(QSize(0, 0)); }

}  // namespace

TEST(ScreenFit, EveryWindowsSmallestSizeFitsAFullHdScreenAtTwiceTheScale) {
    ResetManagerSettings();
    const auto check = [](QWidget&& AWindow) {
        const QSize smallest = Smallest(AWindow);
        EXPECT_LE(smallest.width(), FullHdAtTwice.width()) << AWindow.windowTitle().toStdString();
        EXPECT_LE(smallest.height(), FullHdAtTwice.height()) << AWindow.windowTitle().toStdString();
    };
    auto window = MakeMainWindow();
    check(std::move(*window));
    TEventLogBatchSettingsList batches;
    batches.Add(TEventLogBatchSettings());
    check(TfmMsgClassSelect());
    check(TfmMessageTypeSelect());
    check(TfmCategorySelect());
    check(TfmMessageIDSelect());
    check(TfmMessageEdit(nullptr, nullptr));
    check(TfmBatchSettings(nullptr, Sources(12)));
    check(TfmEventSourceSelect(nullptr, Sources(12)));
    check(TfmTerminateBatch(nullptr, batches));
    check(TfmConfigEdit(nullptr));
    check(TfmEventSourceDetail(nullptr));
    ClearFormSettings();
}

TEST(ScreenFit, ADialogTallerThanItsScreenTakesTheScreenAndScrollsAboveOkAndCancel) {
    EXPECT_EQ(FittedSize(QSize(455, 604), FullHdAtTwice), QSize(455, 500));
    EXPECT_EQ(FittedSize(QSize(1040, 300), FullHdAtTwice), QSize(952, 300));
    EXPECT_EQ(FittedSize(QSize(300, 190), FullHdAtTwice), QSize(300, 190));

    // A dialog laid out higher than its screen takes the screen's height; its controls
    // scroll above OK and Cancel, which stay in view.
    TTallProbe dialog;
    Activate(dialog);
    EXPECT_EQ(dialog.height(), WindowRoom(&dialog).height());
    auto* scroll = dialog.findChild<QScrollArea*>("sbModal");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    const auto within = [](QWidget* AControl, QWidget* AArea) {
        return AArea->rect().contains(QRect(AControl->mapTo(AArea, QPoint(0, 0)), AControl->size()));
    };
    for (const char* name : {"btnOK", "btnCancel"}) {
        auto* button = dialog.findChild<QPushButton*>(name);
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_TRUE(within(button, &dialog)) << name;
    }
    // Tab scrolls the control it reaches into view.
    EXPECT_FALSE(within(dialog.Bottom, scroll->viewport()));
    FocusOn(dialog, "ebTop");
    EXPECT_EQ(TabWalk(Qt::Key_Tab, 1), QStringList{"ebBottom"});
    EXPECT_TRUE(within(dialog.Bottom, scroll->viewport()));
}

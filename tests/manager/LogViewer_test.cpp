/*
 * Tests the service log viewer dialog against a loopback HTTP server that answers each request
 * with a set reply. Each test opens a viewer on the server's address, and the viewer fetches
 * "/Log?textOnly" while it is being built. The test then reads back the text box, refresh spin box
 * and timer by their object names, and calls the timer slot directly instead of waiting for it.
 * Form settings are cleared before and after every test, so the refresh period stored by one test
 * never reaches the next.
 */
#include "manager/LogViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "DialogTestSupport.h"
#include "ManagerTestSupport.h"
#include "core/Utilities.h"
#include "manager/PlintharManagerConfig.h"
#include "support/LoopbackHttpServer.h"
#include "tests/support/LogCapture.h"

using manager_test::TAnsweredBoxes;
using testsupport::TLogCapture;
using testsupport::TLoopbackHttpServer;

namespace {

// As many service log lines as asked, numbered from AFirst.
std::string LogLines(int AFirst, int ACount) {
    // Each line ends in "\r\n" as the service sends it; LogLines(1, 3) gives lines numbered 1, 2
    // and 3.
    std::string text;
    for (int line = AFirst; line < AFirst + ACount; ++line)
        text += "2026-Dec-16 10:58:17.250 [0x00000A1F] INFO  - Writer Application/Payroll wrote " +
                std::to_string(line) + " messages\r\n";
    return text;
}

// The log as the text box holds it: "\n" for each line break.
std::string PlainText(std::string AText) {
    // Searching again from the replacement's position is enough: the single "\n" put in cannot
    // begin another "\r\n".
    for (size_t at = AText.find("\r\n"); at != std::string::npos; at = AText.find("\r\n", at))
        AText.replace(at, 2, "\n");
    return AText;
}

std::string TextAnswer(const std::string& ABody) {
    return TLoopbackHttpServer::Answer(200, "OK", "text/plain; charset=utf-8", ABody);
}

class LogViewer : public ::testing::Test {
protected:
    // Every viewer made by the test fetches once on construction, so the server needs a reply
    // before any test opens one.
    void SetUp() override {
        manager_test::ClearFormSettings();
        Server.SetAnswer(TextAnswer(LogLines(1, 3)));
    }
    void TearDown() override { manager_test::ClearFormSettings(); }

    // The base address carries the port the server listens on, so every viewer reaches this
    // fixture's server.
    std::string BaseURL() const { return Server.BaseURL() + ":" + std::to_string(Server.Port()); }
    // The viewer has no parent, and the two strings after the address are passed empty.
    std::unique_ptr<TfmLogViewer> Open() { return std::make_unique<TfmLogViewer>(nullptr, BaseURL(), "", ""); }

    static QPlainTextEdit* Memo(QWidget& AViewer) { return AViewer.findChild<QPlainTextEdit*>("memLogFile"); }
    static QSpinBox* Period(QWidget& AViewer) { return AViewer.findChild<QSpinBox*>("spRefresh"); }
    static QTimer* Timer(QWidget& AViewer) { return AViewer.findChild<QTimer*>("tmRefresh"); }
    static std::string Text(QWidget& AViewer) { return Memo(AViewer)->toPlainText().toStdString(); }
    // A maximum of 0 means the text fits without scrolling, which counts as not at the end; that
    // is why the scrolling tests use 200 or more lines.
    static bool ScrolledToEnd(QWidget& AViewer) {
        const QScrollBar* scroll = Memo(AViewer)->verticalScrollBar();
        return scroll->maximum() > 0 && scroll->value() == scroll->maximum();
    }

    // Declared before Boxes, so message boxes are answered by the test while the server still
    // runs.
    TLoopbackHttpServer Server;
    TAnsweredBoxes Boxes;
};

TEST_F(LogViewer, FetchesTheLogBeforeItShowsAndStartsTheTimer) {
    TLogCapture log;
    auto viewer = Open();
    EXPECT_EQ(viewer->windowTitle().toStdString(), "Log File " + BaseURL());
    EXPECT_FALSE(viewer->isVisible());
    // The fetch happens in the constructor, before show(), so exactly one request is there
    // already.
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].rfind("GET /Log?textOnly HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(log.Contains(" INFO  - GET " + BaseURL() + "/Log?textOnly"));
    EXPECT_EQ(Text(*viewer), PlainText(LogLines(1, 3)));
    EXPECT_TRUE(Memo(*viewer)->isReadOnly());
    EXPECT_TRUE(Memo(*viewer)->font().fixedPitch());
    // Nothing stored yet: the stored 0 comes up to the minimum, not the design value 30.
    EXPECT_EQ(Period(*viewer)->value(), 5);
    EXPECT_TRUE(Timer(*viewer)->isActive());
    EXPECT_EQ(Timer(*viewer)->interval(), 5000);
    EXPECT_FALSE(viewer->findChild<QPushButton*>("btnOK")->isVisibleTo(viewer.get()));
    EXPECT_EQ(viewer->findChild<QPushButton*>("btnCancel")->text(), "&Close");
}

// Each case stores a period and opens a new viewer: 300 comes down to 120, -4 comes up to 5, and 5
// and 120 stay as they are.
TEST_F(LogViewer, TheStoredPeriodIsHeldWithinFiveTo120Seconds) {
    const struct {
        int Stored;
        int Shown;
    } cases[] = {{300, 120}, {60, 60}, {-4, 5}, {5, 5}, {120, 120}};
    for (const auto& c : cases) {
        TUtilities::SetIntegerFormKey("LogViewer", "RefreshSec", c.Stored);
        auto viewer = Open();
        EXPECT_EQ(Period(*viewer)->value(), c.Shown) << c.Stored;
        EXPECT_EQ(Timer(*viewer)->interval(), c.Shown * 1000) << c.Stored;
    }
}

// After show() the text box has a real size, so 200 lines overflow it and scrolling can be
// checked.
TEST_F(LogViewer, ARefreshShowsTheNewLogScrolledToTheEndAndReArmsFromTheSpinEdit) {
    auto viewer = Open();
    viewer->show();
    Server.SetAnswer(TextAnswer(LogLines(1, 200)));
    viewer->tmRefreshTimer();
    EXPECT_TRUE(ScrolledToEnd(*viewer));

    // The operator scrolls up and changes the period; the next refresh brings
    // the end back into view and uses the new period.
    Memo(*viewer)->verticalScrollBar()->setValue(0);
    Period(*viewer)->setValue(17);
    // A new spin value does not re-arm a running timer; only the next refresh reads it.
    EXPECT_EQ(Timer(*viewer)->interval(), 5000);
    Server.SetAnswer(TextAnswer(LogLines(1, 260)));
    viewer->tmRefreshTimer();
    EXPECT_EQ(Text(*viewer), PlainText(LogLines(1, 260)));
    EXPECT_TRUE(ScrolledToEnd(*viewer));
    EXPECT_TRUE(Timer(*viewer)->isActive());
    EXPECT_EQ(Timer(*viewer)->interval(), 17000);
    // One request from Open and one from each of the two refreshes.
    EXPECT_EQ(Server.Requests().size(), 3u);

    // An empty log empties the text box.
    Server.SetAnswer(TextAnswer(""));
    viewer->tmRefreshTimer();
    EXPECT_EQ(Text(*viewer), "");
}

TEST_F(LogViewer, ShowsBothScrollBarsAlsoForAShortLog) {
    auto viewer = Open();
    viewer->show();
    // Scroll bars shown as needed are hidden once the text's layout is known.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QTest::qWait(50);
    EXPECT_TRUE(Memo(*viewer)->verticalScrollBar()->isVisible());
    EXPECT_TRUE(Memo(*viewer)->horizontalScrollBar()->isVisible());
}

// The first text arrives before the window exists, and it must still be scrolled to its end once
// the window is laid out.
TEST_F(LogViewer, TheFirstLogIsInViewAtItsEndWhenTheWindowShows) {
    Server.SetAnswer(TextAnswer(LogLines(1, 200)));
    auto viewer = Open();
    // Laid out at its size when shown; no events are processed, so nothing is
    // painted (Qt paints text through worker threads of its own).
    viewer->show();
    EXPECT_TRUE(ScrolledToEnd(*viewer));
}

TEST_F(LogViewer, AFailedFetchLogsTheStatusLineAndKeepsTheText) {
    TLogCapture log;
    auto viewer = Open();
    // A non-200 status line is logged as an error, while the old text and the running timer stay.
    Server.SetAnswer(TLoopbackHttpServer::Answer(401, "Unauthorized"));
    viewer->tmRefreshTimer();
    EXPECT_TRUE(log.Contains(" ERROR - HTTP/1.1 401 Unauthorized"));
    EXPECT_EQ(Text(*viewer), PlainText(LogLines(1, 3)));
    EXPECT_TRUE(Timer(*viewer)->isActive());

    // An answer cut off in its body is no log: the transport's reason is logged instead.
    Server.SetAnswer("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\nOKAY");
    viewer->tmRefreshTimer();
    EXPECT_TRUE(log.Contains(" ERROR - transfer closed with 56 bytes remaining to read"));
    EXPECT_EQ(Text(*viewer), PlainText(LogLines(1, 3)));

    // No service at all: no status line, and the error line says why.
    const uint16_t closed = testsupport::TLoopbackHttpServer().Port();
    viewer->LoadLogFile("http://127.0.0.1:" + std::to_string(closed), "", "");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" ERROR - Failed to connect to 127.0.0.1 port " + std::to_string(closed)),
              std::string::npos)
        << lines.back();
    EXPECT_EQ(Text(*viewer), PlainText(LogLines(1, 3)));
}

// The port "forty" is not a number, so the address cannot be parsed and no request is ever sent.
TEST_F(LogViewer, AnUnparsableBaseAddressIsLoggedAndNotRequested) {
    TLogCapture log;
    TfmLogViewer viewer(nullptr, "http://127.0.0.1:forty", "", "");
    EXPECT_TRUE(
        log.Contains(" ERROR - Error Parsing Base URL http://127.0.0.1:forty: 'forty' is not a valid integer value"));
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_EQ(Text(viewer), "");
    // Every refresh tries again and logs again.
    viewer.tmRefreshTimer();
    // Counts the parse errors: one from the constructor and one from the refresh, so 2.
    int errors = 0;
    for (const std::string& line : log.Lines()) errors += line.find("Error Parsing Base URL") != std::string::npos;
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(Timer(viewer)->isActive());
}

// Each case sets the period to 42 and then ends the dialog in one way; only Enter, which accepts,
// writes 42, and every other way leaves the cleared value of 0.
TEST_F(LogViewer, OnlyEnterStoresThePeriod) {
    const struct {
        const char* Name;
        std::function<void(TfmLogViewer&)> Close;
        int Result;
        int Stored;
    } cases[] = {
        {"Enter", [](TfmLogViewer& v) { QTest::keyClick(Period(v), Qt::Key_Return); }, QDialog::Accepted, 42},
        {"Close", [](TfmLogViewer& v) { QTest::mouseClick(v.findChild<QPushButton*>("btnCancel"), Qt::LeftButton); },
         QDialog::Rejected, 0},
        {"Escape", [](TfmLogViewer& v) { QTest::keyClick(Period(v), Qt::Key_Escape); }, QDialog::Rejected, 0},
        {"close box", [](TfmLogViewer& v) { v.close(); }, QDialog::Rejected, 0},
    };
    for (const auto& c : cases) {
        // Settings are cleared for each case, so the 42 stored by the Enter case cannot make a
        // later case pass.
        manager_test::ClearFormSettings();
        auto viewer = Open();
        // The zero-delay timer runs inside exec()'s event loop, after the dialog is modal, so the
        // key or click reaches the live dialog.
        QTimer::singleShot(0, viewer.get(), [&] {
            Period(*viewer)->setValue(42);
            c.Close(*viewer);
        });
        EXPECT_EQ(viewer->exec(), c.Result) << c.Name;
        EXPECT_EQ(TUtilities::GetIntegerFormKey("LogViewer", "RefreshSec"), c.Stored) << c.Name;
        if (c.Result == QDialog::Accepted) {
            // Accepting the dialog also stops the refresh timer.
            EXPECT_FALSE(Timer(*viewer)->isActive());
        }
    }
}

TEST_F(LogViewer, TheCommandOpensTheViewerForTheConsoleSettings) {
    const std::string saved = ManagerConfigFile;
    // Points the console at a fresh folder where no settings file exists yet, so the first call
    // has nothing to connect to.
    ManagerConfigFile = manager_test::MakeTestFolder("plinthar-logviewer") + "/PlintharMangerConfig.xml";
    // Without settings the command throws before any request is made.
    EXPECT_ANY_THROW(ShowServiceLog(nullptr));
    EXPECT_TRUE(Server.Requests().empty());

    TPlintharManagerConfig settings;
    settings.SetPort(Server.Port());
    settings.SaveConfig();
    // Waits for the viewer to show: timers run already while its first fetch ends.
    manager_test::OnNextDialog([&](QDialog& AViewer) {
        EXPECT_EQ(AViewer.windowTitle().toStdString(), "Log File " + BaseURL());
        AViewer.close();
    });
    // The handler installed above closes the viewer, which lets this modal call return; the single
    // request is the viewer's first fetch.
    ShowServiceLog(nullptr);
    EXPECT_EQ(Server.Requests().size(), 1u);
    // Restores the global, because later tests depend on the settings file path.
    ManagerConfigFile = saved;
}

}  // namespace

// The main window's service commands against a stand-in of the service's REST
// interface: what is sent, what is logged, and what happens to the Send To
// submenu and the kept service configuration.
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <nlohmann/json.hpp>
#include <thread>

#include "FakeWriterService.h"
#include "KeyboardTestSupport.h"
#include "MainWindowFixture.h"
#include "ManagerTestSupport.h"
#include "core/EventLogMessageBatch.h"
#include "core/FileLogger.h"
#include "core/PlintharServiceConfig.h"
#include "support/LoopbackHttpServer.h"

using namespace manager_test;
using testsupport::TLoopbackHttpServer;

namespace {

// Builds the body a fake /Config answer returns: port 4200 and ASourceCount sources on the
// Application channel named Source0, Source1 and so on. This is why the summary shows port 4200
// and "Application/SourceN" items.
std::string ServiceConfigJson(int ASourceCount) {
    TPlintharServiceConfig config;
    config.SetPort(4200);
    for (int i = 0; i < ASourceCount; ++i)
        config.SourceList().Add(TEventSource("Application", "Source" + std::to_string(i)));
    return config.AsJsonString();
}

class MainWindowService : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are reset and the manager config is written to point at the fake service
        // before the window is made, because the window reads them when it is created.
        ResetManagerSettings();
        WriteManagerConfig(Service.Port());
        Window = MakeMainWindow();
        // This line is one of the last the window logs at startup, so waiting for it keeps startup
        // output from mixing with the lines a test checks.
        ASSERT_TRUE(WaitForLogLine(*Window, "  Query Service On Startup: False"));
    }

    // The captions of the Send To submenu in menu order: the two fixed items first, then one per
    // event source.
    QStringList SendToCaptions() const {
        QStringList captions;
        for (const QAction* item : Window->findChild<QMenu*>("ppmiSendTo")->actions()) captions << item->text();
        return captions;
    }
    // Finds a Send To item by caption; returns nullptr when the menu has none.
    QAction* SendToItem(const QString& ACaption) const {
        for (QAction* item : Window->findChild<QMenu*>("ppmiSendTo")->actions())
            if (item->text() == ACaption) return item;
        return nullptr;
    }
    // Queries the service and waits for the last line of the summary.
    void Query(int ASourceCount) {
        // The fake service gives this answer to the next GET /Config, so each Query can switch to
        // a different source count.
        Service.Answer("GET", "/Config", 200, ServiceConfigJson(ASourceCount));
        RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
        // Returns once every line logged during the query, summary included, has reached the pane.
        WaitForLinesOf(*Window);
    }
    // Waits until every line logged so far is in the pane.
    void WaitForLinesOf(TfmMain& AWindow) {
        // Each call logs a different marker, so a marker left in the pane by an earlier call
        // cannot satisfy the wait. It is logged at Error level so it shows even when the log level
        // hides information lines.
        const QString marker = QString("end of command %1").arg(++FMarkers);
        TFileLogger::Error(marker.toStdString());
        ASSERT_TRUE(WaitForLogLine(AWindow, marker));
    }
    // Drops the marker lines, then searches backwards for the latest line ending with AFirst and
    // returns it with everything after it. If no line matches, the result is empty, so an
    // exact-list check fails visibly.
    QStringList LinesAfter(const QString& AFirst) const {
        QStringList lines;
        for (const QString& line : LogLines(*Window))
            if (!line.startsWith("ERROR - end of command")) lines << line;
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].endsWith(AFirst)) return lines.mid(i);
        return {};
    }

    // Each test gets its own fake service. Its port goes into the manager config in SetUp, and
    // tests use it to set answers and read the requests it got.
    TFakeWriterService Service;
    std::unique_ptr<TfmMain> Window;
    int FMarkers = 0;
};

}  // namespace

TEST_F(MainWindowService, QueryFillsTheSubmenuAndLogsTheSummary) {
    Query(2);
    // The endpoint uses the fake service's own port; the 4200 in the summary comes from the
    // fetched service configuration.
    const QString address = QString("127.0.0.1:%1").arg(Service.Port());
    EXPECT_EQ(LinesAfter("Retrieving configuration info from service on http://" + address),
              (QStringList{
                  "INFO  - Retrieving configuration info from service on http://" + address,
                  "INFO  - GET http://" + address + "/Config",
                  "INFO  - Retrieved configuration info from service on http://" + address,
                  "INFO  -   REST Endpoint:     HTTP://127.0.0.1:4200",
                  "INFO  -   Log Level:         LOG_INFO",
                  "INFO  -   EventSource Count: 2",
                  "INFO  -     EventSource[0] ChannelName =     Application",
                  "INFO  -     EventSource[0] EventSourceName = Source0",
                  "INFO  -     EventSource[1] ChannelName =     Application",
                  "INFO  -     EventSource[1] EventSourceName = Source1",
              }));
    // The status bar shows the endpoint of the query just run.
    EXPECT_EQ(Window->findChild<QLabel*>("sbMainPanel0")->text(), "Current Endpoint = http://" + address);
    EXPECT_EQ(SendToCaptions(), (QStringList{"All Event Sources", "Selected Event Sources", "Application/Source0",
                                             "Application/Source1"}));
    EXPECT_TRUE(Window->findChild<QMenu*>("ppmiSendTo")->menuAction()->isVisible());
    // Both the Send To submenu and the batch job item stay visible after a successful query.
    EXPECT_TRUE(Window->findChild<QAction*>("ppmiBatchJob")->isVisible());

    // A second query replaces the items as a whole.
    Query(3);
    // Two fixed items plus one for each of the three new sources: the items of the first query are
    // gone, not added to.
    EXPECT_EQ(SendToCaptions().size(), 2 + 3);
    EXPECT_EQ(Window->SvcCfg()->SourceList().Count(), 3);
}

TEST_F(MainWindowService, AFailedQueryKeepsWhatTheLastOneFetched) {
    TAnsweredBoxes boxes;
    Query(2);
    // An answer that is no JSON object: the error box, nothing rebuilt.
    Service.Answer("GET", "/Config", 200, "[1, 2]");
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
    // Sources that cannot be read leave the kept configuration whole.
    Service.Answer("GET", "/Config", 200, R"({"port":4300,"eventSources":[{"channelName":"A"},7]})");
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    // Still the two sources and port 4200 from the first query, and the submenu still has its four
    // items.
    EXPECT_EQ(Window->SvcCfg()->SourceList().Count(), 2);
    EXPECT_EQ(Window->SvcCfg()->Port(), 4200);
    EXPECT_EQ(SendToCaptions().size(), 4);

    // Refused credentials, then no service at all: the error line, nothing changed.
    Service.Answer("GET", "/Config", 401, "");
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    ASSERT_TRUE(WaitForLogLine(*Window, "Error retreiving config. Error Code 401: HTTP/1.1 401 Unauthorized"));
    // Nothing listens on port 1, so the next query cannot connect at all.
    WriteManagerConfig(1);
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    // No status line: -1, and the transport's reason.
    ASSERT_TRUE(WaitForLogLine(*Window, "(Connection refused)"));
    // Without an HTTP status the code is -1, followed by the transport's own error text.
    EXPECT_TRUE(LogLines(*Window).join('\n').contains(
        "Error retreiving config. Error Code -1: Failed to connect to 127.0.0.1 port 1 "));
    // The status bar shows the new endpoint even though the query failed.
    EXPECT_EQ(Window->findChild<QLabel*>("sbMainPanel0")->text(), "Current Endpoint = http://127.0.0.1:1");
    EXPECT_EQ(SendToCaptions().size(), 4);
    EXPECT_EQ(Window->SvcCfg()->SourceList().Count(), 2);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(MainWindowService, SendToAllPostsTheSelectedMessagesWithEveryWriterKey) {
    Query(3);
    TEventLogMessageList list;
    list.Add(MakeMessage("Login", 0, 4096, "first"));
    list.Add(MakeMessage("Other", 0, 4096, "not selected"));
    list.Add(MakeMessage("Audit", 1, 4096, "second"));
    // Rows 2 and 0 are selected, in that order, yet the body lists "first" before "second": the
    // selected rows are sent in list order, and the unselected middle row is left out.
    ShowAndSelect(*Window, list, {2, 0});
    Service.Answer("POST", "/MessageSet", 200, "");
    // Drops the GET from Query, so the one request left is the POST.
    Service.ClearRequests();

    RunCommand([&] { SendToItem("All Event Sources")->trigger(); });
    WaitForLinesOf(*Window);
    ASSERT_EQ(Service.Requests().size(), 1u);
    const nlohmann::json body = nlohmann::json::parse(Service.Requests()[0].Body);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0]["logMessage"], "first");
    EXPECT_EQ(body[1]["logMessage"], "second");
    // Every message in the body carries every source key, in the order the sources were fetched.
    for (const auto& message : body)
        EXPECT_EQ(message["sendTo"],
                  nlohmann::json({"Application/Source0", "Application/Source1", "Application/Source2"}));
    const QString url = QString("http://127.0.0.1:%1/MessageSet").arg(Service.Port());
    // The log gives the message count, then the success line with the messages and source keys
    // sent.
    EXPECT_EQ(LinesAfter("POST 2 messages to " + url),
              (QStringList{"INFO  - POST 2 messages to " + url,
                           "INFO  - Posted 2 message(s) to engine for distribution to 3 channels(s)."}));

    // One source by its item; a refused post gives the error line.
    Service.Answer("POST", "/MessageSet", 401, "");
    Service.ClearRequests();
    RunCommand([&] { SendToItem("Application/Source1")->trigger(); });
    ASSERT_TRUE(
        WaitForLogLine(*Window, "Error posting message set to " + url + ". Error Code 401: HTTP/1.1 401 Unauthorized"));
    ASSERT_EQ(Service.Requests().size(), 1u);
    // A single-source item sends just that source's key, even though the post is refused.
    EXPECT_EQ(nlohmann::json::parse(Service.Requests()[0].Body)[0]["sendTo"], nlohmann::json({"Application/Source1"}));
}

TEST_F(MainWindowService, SendingNeedsRowsAndTargets) {
    TAnsweredBoxes boxes;
    Query(0);
    // An empty list with nothing selected; both commands stop at their own message box, with
    // different texts.
    ShowAndSelect(*Window, TEventLogMessageList(), {});
    RunCommand([&] { SendToItem("All Event Sources")->trigger(); });
    RunCommand([&] { Window->findChild<QAction*>("ppmiBatchJob")->trigger(); });
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"You must select a message.", "You must select at least one message."}));

    // No sources, or the source dialog cancelled: no request and no line.
    TEventLogMessageList list;
    list.Add(MakeMessage("Login", 0, 4096, "first"));
    ShowAndSelect(*Window, list, {0});
    Service.ClearRequests();
    // The line count before the three commands; only the marker should be added after them.
    const qsizetype lines = LogLines(*Window).size();
    // Query(0) left no sources, so All Event Sources sends nothing and logs nothing.
    RunCommand([&] { SendToItem("All Event Sources")->trigger(); });
    // The handler has to be set before the command, because the source dialog opens inside it.
    OnNextDialog([](QDialog& ADialog) { ADialog.reject(); });
    RunCommand([&] { SendToItem("Selected Event Sources")->trigger(); });
    OnNextDialog([](QDialog& ADialog) { ADialog.reject(); });
    RunCommand([&] { Window->findChild<QAction*>("ppmiBatchJob")->trigger(); });
    WaitForLinesOf(*Window);
    // The only new line is the marker: neither command that was cancelled logged anything.
    EXPECT_EQ(LogLines(*Window).size(), lines + 1);
    EXPECT_TRUE(Service.Requests().empty());
}

TEST_F(MainWindowService, TerminateBatchListsTheRunningBatches) {
    TAnsweredBoxes boxes;
    const QString url = QString("http://127.0.0.1:%1/batch").arg(Service.Port());
    // An empty list opens the dialog; cancelling it deletes nothing.
    Service.Answer("GET", "/batch", 200, "[]");
    bool opened = false;
    OnNextDialog([&](QDialog& ADialog) {
        opened = true;
        ADialog.reject();
    });
    RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    EXPECT_TRUE(opened);

    // Not a JSON array (an empty body among them): the error box, no dialog.
    for (const char* answer : {"", "{}"}) {
        Service.Answer("GET", "/batch", 200, answer);
        RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    }
    ASSERT_TRUE(WaitForLogLine(*Window, "ERROR - Get Returned empty."));
    EXPECT_EQ(boxes.Boxes().size(), 2u);

    Service.Answer("GET", "/batch", 401, "");
    RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    ASSERT_TRUE(
        WaitForLogLine(*Window, "Error puting batch to " + url + ". Error Code 401: HTTP/1.1 401 Unauthorized"));
    // Neither the cancelled dialog nor the refused answers led to a DELETE request.
    for (const auto& request : Service.Requests()) EXPECT_NE(request.Method, "DELETE");
}

// The window does not respond while a request waits. A close that comes meanwhile (here as the
// window system hands it over) is carried out once the command has ended, also when the
// command shows a dialog after the request.
TEST_F(MainWindowService, ACloseAskedForWhileARequestWaitsClosesTheWindowAfterTheCommand) {
    // The server trickles its answer out at 10 ms intervals, which keeps the request in flight
    // long enough for the close to arrive meanwhile.
    TLoopbackHttpServer slow;
    slow.SetAnswer(TLoopbackHttpServer::Answer(200, "OK", "text/html", "[]"));
    slow.SetTrickle(std::chrono::milliseconds(10));
    WriteManagerConfig(slow.Port());
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // The thread posts the close only after the server has seen the request, so it always arrives
    // while the command is still waiting.
    std::thread closer([&] {
        while (slow.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::postEvent(Window->windowHandle(), new QCloseEvent);
    });
    bool opened = false;
    OnNextDialog([&](QDialog& ADialog) {
        opened = true;
        // Checks that the window is still open when the dialog that follows the request appears,
        // so the pending close has not been carried out yet.
        EXPECT_TRUE(Window->isVisible()) << "closed in the middle of the command";
        ADialog.reject();
    });
    RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    closer.join();
    EXPECT_TRUE(opened);
    // The close that was held back is carried out once the command has finished.
    EXPECT_FALSE(Window->isVisible());

    // With no command running, a close closes at once.
    Window->show();
    QCoreApplication::postEvent(Window->windowHandle(), new QCloseEvent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->isVisible(); }));
}

TEST_F(MainWindowService, ASuccessfulDeleteIsLoggedAtErrorLevel) {
    // At level 2 the information lines of the command are not shown, its
    // success line is.
    Window.reset();
    // The window reads the log level when it is made, so it is rebuilt after the config is
    // rewritten with level 2.
    WriteManagerConfig(Service.Port(), 2);
    Window = MakeMainWindow();
    TEventLogBatchSettingsList running;
    TEventLogBatchSettings settings;
    // A name with blanks and "%" goes percent-encoded, so that the request line stays valid.
    settings.SetBatchName("Nightly logon storm 100%");
    running.Add(settings);
    Service.Answer("GET", "/batch", 200, running.AsJsonArray());
    // The space in the batch name is encoded as %20 and the "%" as %25 in the DELETE path.
    Service.Answer("DELETE", "/batch/Nightly%20logon%20storm%20100%25", 200, "");

    OnNextDialog([](QDialog& ADialog) {
        auto* grid = ADialog.findChild<QTableView*>("tvBatches");
        // Selects the first batch row, then OK deletes it.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    WaitForLinesOf(*Window);
    QStringList lines = LogLines(*Window);
    lines.removeLast();  // the marker
    // At level 2 the information lines are hidden; the only line left is the success line, logged
    // at Error level.
    EXPECT_EQ(lines, QStringList{"ERROR - Delete succeded. Response String: "});
    // The GET that listed the batches, then the DELETE.
    ASSERT_EQ(Service.Requests().size(), 2u);
    EXPECT_EQ(Service.Requests()[1].Method, "DELETE");
    EXPECT_EQ(Service.Requests()[1].Target, "/batch/Nightly%20logon%20storm%20100%25");
}

TEST_F(MainWindowService, SendToAndCreateBatchJobHaveKeysOnceTheServiceIsKnown) {
    Query(2);
    TEventLogMessageList list;
    list.Add(MakeMessage("Login", 2, 0x00001000, "User bob logged on"));
    ShowAndSelect(*Window, list, {0});
    // The window has to be active and the message grid focused for the Ctrl shortcuts to reach it.
    Activate(*Window);
    FocusOn(*Window, "gMessages");
    // Ctrl+T opens the Send To submenu as a popup, which only has items once a query has fetched
    // the sources.
    Press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), Window->findChild<QMenu*>("ppmiSendTo"));
    // Escape closes the popup without sending anything.
    Press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QString opened;
    OnNextDialog([&opened](QDialog& ADialog) {
        opened = ADialog.windowTitle();
        ADialog.reject();
    });
    FocusOn(*Window, "gMessages");
    // Ctrl+B opens the batch configuration dialog; the handler records its caption and cancels it.
    Press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(opened, "Batch Replay Configuration");
}

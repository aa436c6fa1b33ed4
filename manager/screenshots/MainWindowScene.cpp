// The main window as an operator works in it: a message list loaded, a few
// rows selected, and the log pane after a query of the service and a send;
// the same at its smallest size, with its log pane following after it was
// maximized and restored, and asking whether to save on close.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <stdexcept>

#include "Screenshots.h"
#include "core/MessageFile.h"
#include "manager/LogPane.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerMain.h"

namespace {

TEventLogMessageList OperatorMessages() {
    struct {
        const char* MsgClass;
        uint32_t MessageType;
        int32_t Category;
        int MessageID;
        const char* LogMessage;
    } rows[] = {
        {"Logon", 8, 3, 0, "User CORP\\jmiller logged on from workstation WS-0142"},
        {"Logon", 16, 3, 3, "Logon failure for CORP\\svc-backup: unknown user name or bad password"},
        {"Inventory", 4, 12, 1, "Inventory sweep finished: 1,284 assets, 3 new"},
        {"Backup", 2, 20, 6, "Backup of volume D: took 47 minutes, longer than the 30 minute window"},
        {"Backup", 1, 20, 15, "Backup job 'Nightly Full' failed: target share \\\\nas02\\backup unavailable"},
        {"Service", 4, 0, 4, "Print Spooler service entered the running state"},
        {"Service", 2, 0, 10, "Service 'Plinthar Inventory' restarted after an unexpected stop"},
        {"Policy", 8, 41, 8, "Audit policy change applied by CORP\\adm-kthompson"},
        {"Disk", 2, 33, 14, "Disk C: is at 91% of its capacity"},
        {"Disk", 1, 33, 11, "The device \\Device\\Harddisk1\\DR1 has a bad block"},
        {"Installer", 4, 52, 5, "Product 'Fabrikam Agent 4.2' installed successfully"},
        {"Network", 2, 27, 9, "Name resolution for db-primary.corp.local timed out"},
    };
    TEventLogMessageList list;
    for (const auto& row : rows) {
        TEventLogMessage message;
        message.SetMsgClass(row.MsgClass);
        message.SetMessageType(row.MessageType);
        message.SetCategory(row.Category);
        message.SetMessageID(TMessageFile::MessageIDOf(row.MessageID));
        message.SetLogMessage(row.LogMessage);
        list.Add(std::move(message));
    }
    return list;
}

const char* const LogPane[] = {
    "2026-Dec-16 09:14:02.118 [0x00001A2C] INFO  - Manager Config File /var/lib/plinthar/ProgramData/Brevasko/Plinthar/Manager/PlintharMangerConfig.xml exists and is loaded",
    "2026-Dec-16 09:14:02.118 [0x00001A2C] INFO  -   Log Level: Info",
    "2026-Dec-16 09:14:02.119 [0x00001A2C] INFO  -   Rest Endpoint: http://127.0.0.1:4200",
    "2026-Dec-16 09:14:02.119 [0x00001A2C] INFO  -   Query Service On Startup: True",
    "2026-Dec-16 09:14:03.131 [0x00001A2C] INFO  - Retrieving configuration info from service on http://127.0.0.1:4200",
    "2026-Dec-16 09:14:03.131 [0x00001A2C] INFO  - GET http://127.0.0.1:4200/Config",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  - Retrieved configuration info from service on http://127.0.0.1:4200",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -   REST Endpoint:     HTTP://127.0.0.1:4200",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -   Log Level:         LOG_INFO",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -   EventSource Count: 2",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -     EventSource[0] ChannelName =     Application",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -     EventSource[0] EventSourceName = Plinthar",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -     EventSource[1] ChannelName =     Security",
    "2026-Dec-16 09:14:03.152 [0x00001A2C] INFO  -     EventSource[1] EventSourceName = Plinthar Logon",
    "2026-Dec-16 09:15:40.507 [0x00001A2C] INFO  - POST 3 messages to http://127.0.0.1:4200/MessageSet",
    "2026-Dec-16 09:15:40.519 [0x00001A2C] INFO  - Posted 3 message(s) to engine for distribution to 2 channels(s).",
};

// The window with the operator's list, rows 1, 3 and 4 selected, and the pane
// showing the fixed session of ALogLines in place of the window's own start-up
// lines, which carry this run's paths and times: they are let in first.
template <size_t N>
void PrepareWindow(TfmMain& AWindow, const char* const (&ALogLines)[N]) {
    const TEventLogMessageList messages = OperatorMessages();
    AWindow.ShowMessages(&messages);
    auto* grid = AWindow.findChild<QTableView*>("gMessages");
    for (const int row : {1, 3, 4})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto* log = AWindow.findChild<TLogPane*>("memLog");
    QElapsedTimer waited;
    waited.start();
    while (!log->Lines().join('\n').contains("Query Service On Startup") && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    log->ClearLines();
    for (const char* line : ALogLines) AWindow.WriteLogLine(line);
    log->Flush();
}

void LetItSettle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

const bool mainWindow = RegisterScene("MainWindow", [](const std::string& AFolder) {
    TfmMain window;
    PrepareWindow(window, LogPane);
    window.findChild<TLogPane*>("memLog")->moveCursor(QTextCursor::End);
    SaveWindowImage(window, AFolder, "MainWindow");
});

// The window at the smallest size it lets itself be made: every ribbon caption whole.
const bool smallest = RegisterScene("MainWindowSmallest", [](const std::string& AFolder) {
    TfmMain window;
    PrepareWindow(window, LogPane);
    window.show();
    window.resize(1, 1);
    LetItSettle();
    SaveWindowImage(window, AFolder, "MainWindowSmallest");
});

// A later session: the window was maximized and restored, and the failures of a send and
// of a batch that came after are the lines in view at the pane's end.
const char* const FailedCommands[] = {
    "2026-Dec-16 10:02:11.480 [0x00001A2C] INFO  - POST 2 messages to http://127.0.0.1:4200/MessageSet",
    "2026-Dec-16 10:02:11.493 [0x00001A2C] ERROR - Error posting message set to http://127.0.0.1:4200/MessageSet. "
    "Error Code 500: HTTP/1.1 500 [EndPoint] Error processing POST: no event source Probe \u00DCn\u00EF Src",
    "2026-Dec-16 10:03:40.027 [0x00001A2C] INFO  - PUT batch to http://127.0.0.1:4200/batch",
    "2026-Dec-16 10:03:40.029 [0x00001A2C] ERROR - Error puting batch to http://127.0.0.1:4200/batch. Error Code -1: "
    "Failed to connect to 127.0.0.1 port 4200 after 0 ms: Couldn't connect to server (Connection refused)",
};

const bool logFollowing = RegisterScene("MainWindowLogFollowing", [](const std::string& AFolder) {
    TfmMain window;
    PrepareWindow(window, LogPane);
    window.show();
    LetItSettle();
    window.showMaximized();
    LetItSettle();
    window.showNormal();
    LetItSettle();
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const char* line : LogPane) window.WriteLogLine(line);
    for (const char* line : FailedCommands) window.WriteLogLine(line);
    window.findChild<TLogPane*>("memLog")->Flush();
    SaveWindowImage(window, AFolder, "MainWindowLogFollowing");
});

// Closing the window with a message added and not saved: the question over the window.
const bool closeQuestion = RegisterScene("MainWindowCloseQuestion", [](const std::string& AFolder) {
    TfmMain window;
    PrepareWindow(window, LogPane);
    window.show();
    LetItSettle();
    // The message is added through New, as the operator adds it.
    QTimer fill;
    fill.setInterval(10);
    QObject::connect(&fill, &QTimer::timeout, [&fill] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        fill.stop();
        dialog->findChild<QLineEdit*>("ebLogMessage")->setText("Logon failure for CORP\\jmiller: account locked out");
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    fill.start();
    window.findChild<QAction*>("ppmiNew")->trigger();
    LetItSettle();

    bool asked = false;
    TMessageBoxes::SetSaveResponder([&](const std::string& AText) {
        asked = true;
        QPixmap image = window.grab();
        const auto box = TMessageBoxes::MakeSaveQuestion(&window, AText);
        box->show();
        LetItSettle();
        const QPixmap question = box->grab();
        box->hide();
        QPainter painter(&image);
        const QPoint at((image.width() - question.width()) / 2, (image.height() - question.height()) / 2);
        painter.drawPixmap(at, question);
        painter.setPen(QColor(96, 96, 96));
        painter.drawRect(QRect(at, question.size()).adjusted(-1, -1, 0, 0));
        painter.end();
        SaveImage(image, AFolder, "MainWindowCloseQuestion");
        return TSaveChoice::scCancel;
    });
    window.close();
    TMessageBoxes::SetSaveResponder({});
    if (!asked) throw std::runtime_error("closing the changed list asked nothing");
});

}  // namespace

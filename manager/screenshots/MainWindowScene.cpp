// The main window as an operator works in it: a message list loaded, a few
// rows selected, and the log pane after a query of the service and a send.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextCursor>

#include "Screenshots.h"
#include "core/MessageFile.h"
#include "manager/LogPane.h"
#include "manager/PlintharManagerMain.h"

namespace {

TEventLogMessageList OperatorMessages()
{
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

const bool mainWindow = RegisterScene("MainWindow", [](const std::string& AFolder) {
    TfmMain window;
    const TEventLogMessageList messages = OperatorMessages();
    window.ShowMessages(&messages);
    auto* grid = window.findChild<QTableView*>("gMessages");
    for (const int row : {1, 3, 4})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The pane shows a fixed session in place of the window's own start-up
    // lines, which carry this run's paths and times: they are let in first.
    auto* log = window.findChild<TLogPane*>("memLog");
    QElapsedTimer waited;
    waited.start();
    while (!log->Lines().join('\n').contains("Query Service On Startup") && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    log->ClearLines();
    for (const char* line : LogPane)
        window.WriteLogLine(line);
    log->Flush();
    log->moveCursor(QTextCursor::End);
    SaveWindowImage(window, AFolder, "MainWindow");
});

}  // namespace

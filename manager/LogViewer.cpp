/*
 * Shows the service's log text in a modal window and keeps it current. ShowServiceLog builds the
 * base URL from the stored console settings and runs the viewer. The constructor builds a
 * read-only, unwrapped, fixed-pitch text box and a 5 to 120 second period spin box, then fetches
 * the log once and starts the timer. Each timer tick stops the timer, fetches again and restarts
 * it with the spin box's current value, so a changed period applies from the next tick on.
 * AcceptDialog stops the refreshes and stores the period.
 */
#include "manager/LogViewer.h"
#include "manager/ManagerApplication.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/Utilities.h"
#include "manager/EndpointClient.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/WaitCursor.h"
#include "manager/WaitedWindowEvents.h"

namespace {
constexpr char FormName[] = "LogViewer";
constexpr char RefreshSecValue[] = "RefreshSec";
}  // namespace

void ShowServiceLog(QWidget* AOwner) {
    TPlintharManagerConfig config;
    config.LoadConfig();
    TfmLogViewer viewer(AOwner, Format("%s:%d", config.EndPoint(), config.Port()), config.UserName(),
                        config.Password());
    viewer.exec();
}

TfmLogViewer::TfmLogViewer(QWidget* AOwner, const std::string& ABaseURL, const std::string& AUserName,
                           const std::string& APassword)
    : TfmBaseModalForm(AOwner), FBaseURL(ABaseURL), FUserName(AUserName), FPassword(APassword) {
    setWindowTitle(QString::fromStdString(Format("Log File %s", ABaseURL)));
    gbModal->setTitle("LogFile");

    memLogFile = new QPlainTextEdit(pnModal);
    memLogFile->setObjectName("memLogFile");
    memLogFile->setAccessibleName("Log File");
    memLogFile->setReadOnly(true);
    memLogFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLogFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLogFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont courier("Courier");
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPixelSize(13);
    memLogFile->setFont(courier);
    auto* group = new QVBoxLayout(pnModal);
    group->addWidget(memLogFile);

    RzLabel1 = new QLabel("Refresh Every", pnBottom);
    RzLabel1->setObjectName("RzLabel1");
    spRefresh = new QSpinBox(pnBottom);
    spRefresh->setObjectName("spRefresh");
    // The range is set before any value, so the stored period that LoadRefreshSetting applies is
    // clamped: 300 becomes 120 and 0 becomes 5.
    spRefresh->setRange(5, 120);
    spRefresh->setValue(30);
    RzLabel1->setBuddy(spRefresh);
    RzLabel2 = new QLabel("Seconds", pnBottom);
    RzLabel2->setObjectName("RzLabel2");
    // The bottom panel's layout is taken to be a box layout. Inserting at 0, 1 and 2 puts the
    // caption, the spin box and "Seconds" ahead of the widgets it already holds.
    auto* bottom = static_cast<QBoxLayout*>(pnBottom->layout());
    bottom->insertWidget(0, RzLabel1);
    bottom->insertWidget(1, spRefresh);
    bottom->insertWidget(2, RzLabel2);

    // The Enter key still takes the OK path (AcceptDialog); only the button is hidden.
    btnOK->hide();
    btnCancel->setText("&Close");
    SetClientSize(915, 463);

    tmRefresh = new QTimer(this);
    tmRefresh->setObjectName("tmRefresh");
    // Guarded turns an exception thrown by a fetch into the program's error box, so it never
    // crosses Qt's frames.
    connect(tmRefresh, &QTimer::timeout, this, Guarded([this] { tmRefreshTimer(); }));

    // The order matters: the period must be in the spin box before StartRefreshTimer reads it, and
    // the first fetch fills the text before exec shows the window.
    LoadRefreshSetting();
    LoadLogFile(FBaseURL, FUserName, FPassword);
    StartRefreshTimer();
}

bool TfmLogViewer::AcceptDialog() {
    tmRefresh->stop();
    SaveRefreshSetting();
    return true;
}

void TfmLogViewer::tmRefreshTimer() {
    // The time a fetch takes does not count towards the next period.
    tmRefresh->stop();
    LoadLogFile(FBaseURL, FUserName, FPassword);
    StartRefreshTimer();
}

void TfmLogViewer::StartRefreshTimer() {
    // The spin box holds seconds and the timer takes milliseconds, so 30 becomes 30000 and the
    // largest value, 120, becomes 120000.
    tmRefresh->setInterval(spRefresh->value() * 1000);
    tmRefresh->start();
}

void TfmLogViewer::LoadLogFile(const std::string& ABaseURL, const std::string& AUserName,
                               const std::string& APassword) {
    std::string host;
    uint16_t port = 0;
    // A base URL that cannot be parsed ends only this fetch; tmRefreshTimer restarts the timer
    // anyway, so the next tick tries again.
    try {
        host = TUtilities::GetURLFromURLString(ABaseURL);
        port = TUtilities::GetPortFromURLString(ABaseURL);
    } catch (const std::exception& e) {
        TFileLogger::Error("Error Parsing Base URL %s: %s", ABaseURL, e.what());
        return;
    }

    TWaitCursor hourglass;
    TEndpointClient client(host, port, AUserName, APassword, "Log?textOnly");
    TFileLogger::Info("GET %s", client.FullURL());
    // The body comes from client.Get, run through WaitForService.
    const std::string answer = WaitForService([&] { return client.Get(); });
    // Any status other than 200 logs the server's response text and keeps the previous log on
    // screen.
    if (client.ResponseCode() != 200) {
        TFileLogger::Error(client.ResponseText());
        return;
    }
    // The whole text is replaced on each fetch rather than appended to.
    memLogFile->setPlainText(QString::fromStdString(answer));
    // The newest lines are at the end, whatever the operator had scrolled to.
    QScrollBar* scroll = memLogFile->verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

void TfmLogViewer::LoadRefreshSetting() {
    // The spin edit brings a missing (0) or stored value into 5..120.
    spRefresh->setValue(TUtilities::GetIntegerFormKey(FormName, RefreshSecValue));
}

// The period is stored under the form name "LogViewer" and the value name "RefreshSec", where
// LoadRefreshSetting reads it.
void TfmLogViewer::SaveRefreshSetting() {
    TUtilities::SetIntegerFormKey(FormName, RefreshSecValue, spRefresh->value());
}

// The main window's creation, layout, start-up query, log pane and
// destruction. The message-list commands are in PlintharManagerMainList.cpp,
// the service commands in PlintharManagerMainService.cpp.
#include "manager/PlintharManagerMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/BlankText.h"
#include "core/FileLogger.h"
#include "core/PlintharServiceConfig.h"
#include "manager/ConfigEdit.h"
#include "manager/GridCommands.h"
#include "manager/LabelledControls.h"
#include "manager/LogPane.h"
#include "manager/LogReceptionThread.h"
#include "manager/LogViewer.h"
#include "manager/ManagerApplication.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/PlintharSvcConfigEdit.h"
#include "manager/ScreenFit.h"

namespace fs = std::filesystem;
using PlintharManagerMain::TGridDataSource;

// The ribbon's icons are compiled into the console library; a static library
// keeps them only when something names them.
static void InitRibbonIcons() { Q_INIT_RESOURCE(ManagerIcons); }

void SetupConfigFile() {
    const std::string folder = TPlintharManagerConfig::ConfigFolder();
    std::error_code ignored;  // a folder that cannot be made shows when the settings are loaded or saved
    fs::create_directories(folder, ignored);
    ManagerConfigFile = folder;
    if (ManagerConfigFile.empty() || ManagerConfigFile.back() != '/') ManagerConfigFile += '/';
    ManagerConfigFile += "PlintharMangerConfig.xml";
}

namespace {

constexpr int ClientWidth = 1112;
constexpr int ClientHeight = 691;
constexpr int GridPartHeight = 389;  // of the splitter's 565 pixels
constexpr int LogPartHeight = 565 - GridPartHeight;
constexpr int StatusPanelWidth = 300;

QFont CalibriFont() {
    QFont font("Calibri");
    font.setPixelSize(15);
    return font;
}

// A large ribbon button: never narrower than 72 pixels, nor than its icon and caption need,
// so that the smallest window keeps every caption whole instead of cutting it to "Quer…ator".
// (An explicit minimum width would let the layout squeeze a wider caption down to it.)
class TRibbonButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override {
        QSize size = QToolButton::sizeHint();
        size.setWidth(std::max(size.width(), 72));
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// A ribbon page: its groups in one row, which scrolls sideways only when the screen is
// narrower than the row (a 2x screen), so that the smallest window is never wider than its
// screen and, on a screen with room, still shows every caption whole. The page is as high
// as its row, and higher by the scroll bar while that shows.
class TRibbonPage : public QScrollArea {
public:
    explicit TRibbonPage(QWidget* AParent) : QScrollArea(AParent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override {
        QSize size = widget() ? widget()->sizeHint() : QSize(0, 0);
        if (horizontalScrollBar()->maximum() > 0) size.rheight() += horizontalScrollBar()->sizeHint().height();
        return size;
    }
    QSize minimumSizeHint() const override {
        return QSize(std::min(sizeHint().width(), WindowRoom(this).width()), sizeHint().height());
    }
};

QFont CourierFont() {
    QFont font("Courier");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    return font;
}

}  // namespace

TfmMain::TfmMain(QWidget* AOwner) : QMainWindow(AOwner) {
    InitRibbonIcons();
    CreateComponents();
    dxrMain->setCurrentWidget(tabMain);

    FLogReceptionThread = std::make_unique<TLogReceptionThread>(true);
    FLogReceptionThread->SetLogWriteProc([this](const std::string& AValue) { WriteLogLine(AValue); });
    const int level = ReadConfiguredLogLevel();
    // The console's lines go to its log pane only: a logger that something made
    // before this window would write a file instead, so it is closed first.
    TFileLogger::CloseLog();
    TLogReceptionThread* reception = FLogReceptionThread.get();
    TFileLogger::SetFileLogLevel(level, [reception](const std::string& AValue) { reception->AddLog(AValue); });
    FLogReceptionThread->start();
    try {
        LogManagerConfig();
        ShowMessages(nullptr);
    } catch (...) {
        // No destructor runs for a window that failed to be made.
        DetachLogger();
        throw;
    }
}

TfmMain::~TfmMain() {
    ClearSendToMenu();
    DetachLogger();
}

void TfmMain::DetachLogger() {
    // The shared logger keeps the reception thread's AddLog as its message
    // procedure: closing it first (its last pass still reaches AddLog) means
    // no line can arrive once the thread is freed. A logger that admits
    // nothing takes its place, so a late line makes no log file either.
    // Freeing the thread then waits for it while serving its pending
    // hand-offs to this thread.
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});
    FLogReceptionThread.reset();
}

void TfmMain::CreateComponents() {
    setWindowTitle("Windows Plinthar");
    setFont(CalibriFont());
    // On a screen too small for it (a 2x screen) the window opens as large as the screen.
    resize(FittedSize(QSize(ClientWidth, ClientHeight), WindowRoom(this)));
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateRibbon());

    splMain = new QSplitter(Qt::Vertical, client);
    splMain->setObjectName("splMain");
    splMain->setChildrenCollapsible(false);
    layout->addWidget(splMain, 1);
    setCentralWidget(client);

    CreateGrid();
    CreateLogPane();
    splMain->setSizes({GridPartHeight, LogPartHeight});
    splMain->setStretchFactor(0, GridPartHeight);
    splMain->setStretchFactor(1, LogPartHeight);

    sbMain = new QStatusBar(this);
    sbMain->setObjectName("sbMain");
    sbMainPanel0 = new QLabel(sbMain);
    sbMainPanel0->setObjectName("sbMainPanel0");
    sbMainPanel0->setFixedWidth(StatusPanelWidth);
    sbMain->addWidget(sbMainPanel0);
    setStatusBar(sbMain);

    tmStartup = new QTimer(this);
    tmStartup->setObjectName("tmStartup");
    tmStartup->setInterval(1000);
    connect(tmStartup, &QTimer::timeout, this, WindowCommand([this] { tmStartupTimer(); }));

    CreateMenus();
}

QWidget* TfmMain::CreateRibbon() {
    dxrMain = new QTabWidget(this);
    dxrMain->setObjectName("dxrMain");
    dxrMain->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dxrMain->setDocumentMode(true);

    auto addTab = [this](const char* AName, const QString& ACaption) {
        auto* tab = new TRibbonPage(dxrMain);
        tab->setObjectName(AName);
        auto* row = new QWidget(tab);
        auto* tabLayout = new QHBoxLayout(row);
        tabLayout->setContentsMargins(4, 4, 4, 4);
        tabLayout->addStretch(1);
        tab->setWidget(row);
        dxrMain->addTab(tab, ACaption);
        return tab;
    };
    auto addGroup = [](TRibbonPage* ATab, const char* AName, const QString& ACaption) {
        auto* group = new QGroupBox(ACaption, ATab->widget());
        group->setObjectName(AName);
        group->setAlignment(Qt::AlignHCenter);
        // The buttons go in the group's client: each is read by its own caption.
        QWidget* client = GroupClient(group);
        auto* groupLayout = new QHBoxLayout(client);
        groupLayout->setContentsMargins(4, 2, 4, 2);
        groupLayout->setSpacing(2);
        // Groups line up from the left; the stretch added last stays at the end.
        auto* tabLayout = static_cast<QHBoxLayout*>(ATab->widget()->layout());
        tabLayout->insertWidget(tabLayout->count() - 1, group);
        return group;
    };

    TRibbonPage* home = addTab("tabMain", "Home");
    tabMain = home;
    QGroupBox* connectGroup = addGroup(home, "rbgConnect", "Connect");
    btnConnect = AddRibbonButton(connectGroup, "btnConnect", "Query Simulator", "query", &TfmMain::btnConnectClick);
    btnQueryBatches = AddRibbonButton(connectGroup, "btnQueryBatches", "Terminate Batch", "terminate",
                                      &TfmMain::btnQueryBatchesClick);
    btnLogFile = AddRibbonButton(connectGroup, "btnLogFile", "View Log File", "logfile", &TfmMain::btnLogFileClick);

    QGroupBox* messagesGroup = addGroup(home, "rbgMessages", "Messages");
    btnLoadFromFile =
        AddRibbonButton(messagesGroup, "btnLoadFromFile", "Load From File", "open", &TfmMain::btnLoadFromFileClick);
    btnSaveToFile =
        AddRibbonButton(messagesGroup, "btnSaveToFile", "Save To File", "save", &TfmMain::btnSaveToFileClick);
    btnSaveToFile->setEnabled(false);
    btnSetMsgClass =
        AddRibbonButton(messagesGroup, "btnSetMsgClass", "Set Msg Class", "msgclass", &TfmMain::btnSetMsgClassClick);
    btnMessageType = AddRibbonButton(messagesGroup, "btnMessageType", "Set Message Type", "messagetype",
                                     &TfmMain::btnMessageTypeClick);
    btnCategory = AddRibbonButton(messagesGroup, "btnCategory", "Set Category", "category", &TfmMain::btnCategoryClick);
    btnCategory->setToolTip("Set User Defined Category");
    btnMessageID =
        AddRibbonButton(messagesGroup, "btnMessageID", "Set Message ID", "messageid", &TfmMain::btnMessageIDClick);
    btnMessageID->setToolTip("Set Message ID On All Records");

    TRibbonPage* settings = addTab("tabSettings", "Settings");
    tabSettings = settings;
    QGroupBox* settingsGroup = addGroup(settings, "rbgApplicationSettings", "Application Settings");
    btnManagerSettings = AddRibbonButton(settingsGroup, "btnManagerSettings", "Plinthar Manager Settings",
                                         "managersettings", &TfmMain::btnManagerSettingsClick);
    btnServiceSettings = AddRibbonButton(settingsGroup, "btnServiceSettings", "Plinthar Service Settings",
                                         "servicesettings", &TfmMain::btnServiceSettingsClick);
    return dxrMain;
}

QToolButton* TfmMain::AddRibbonButton(QGroupBox* AGroup, const char* AName, const QString& ACaption,
                                      const QString& AIconName, void (TfmMain::*AHandler)()) {
    QWidget* client = AGroup->layout()->itemAt(0)->widget();  // GroupClient's
    auto* button = new TRibbonButton(client);
    button->setObjectName(AName);
    button->setText(ACaption);
    button->setToolTip(ACaption);
    button->setIcon(QIcon(":/icons/" + AIconName + ".svg"));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, WindowCommand([this, AHandler] { (this->*AHandler)(); }));
    client->layout()->addWidget(button);
    return button;
}

void TfmMain::CreateGrid() {
    gMessages = new QTableView(splMain);
    gMessages->setObjectName("gMessages");
    gMessages->setAccessibleName("Messages");
    KeepTabForFocus(gMessages);
    gMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gMessages->setSelectionBehavior(QAbstractItemView::SelectRows);
    gMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gMessages->setWordWrap(false);
    gMessages->verticalHeader()->hide();
    gMessages->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gMessages->verticalHeader()->setDefaultSectionSize(gMessages->fontMetrics().height() + 6);
    // The smallest window still shows a few rows, not a sliver of one.
    gMessages->setMinimumHeight(4 * gMessages->verticalHeader()->defaultSectionSize() +
                                gMessages->horizontalHeader()->sizeHint().height());
    gMessages->horizontalHeader()->setStretchLastSection(true);
    gMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    // The cell hint of the "Log Message" column is asked for on the viewport.
    gMessages->viewport()->installEventFilter(this);

    tvMessages = new QSortFilterProxyModel(this);
    tvMessages->setObjectName("tvMessages");
    tvMessages->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Numbers sort by value, texts as texts.
    tvMessages->setSortRole(TColumnTableModel::SortRole);
    gMessages->setModel(tvMessages);
    // Rows show in list order until a header is clicked.
    gMessages->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    gMessages->setSortingEnabled(true);
    splMain->addWidget(gMessages);
}

void TfmMain::CreateLogPane() {
    pcBottom = new QTabWidget(splMain);
    pcBottom->setObjectName("pcBottom");
    tsLog = new QWidget(pcBottom);
    tsLog->setObjectName("tsLog");
    auto* layout = new QVBoxLayout(tsLog);
    layout->setContentsMargins(0, 0, 0, 0);
    memLog = new TLogPane(tsLog);
    memLog->setObjectName("memLog");
    memLog->setAccessibleName("Log");
    memLog->setReadOnly(true);
    memLog->setFont(CourierFont());
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(memLog);
    pcBottom->addTab(tsLog, "Log");
    splMain->addWidget(pcBottom);
}

void TfmMain::CreateMenus() {
    auto addAction = [this](QMenu* AMenu, const char* AName, const QString& ACaption, void (TfmMain::*AHandler)()) {
        auto* action = AMenu->addAction(ACaption);
        action->setObjectName(AName);
        connect(action, &QAction::triggered, this, WindowCommand([this, AHandler] { (this->*AHandler)(); }));
        return action;
    };

    ppmMessages = new QMenu(this);
    ppmMessages->setObjectName("ppmMessages");
    ppmiSendTo = new QMenu("Send To", ppmMessages);
    ppmiSendTo->setObjectName("ppmiSendTo");
    ppmiSendTo->menuAction()->setObjectName("ppmiSendToItem");
    ppmMessages->addMenu(ppmiSendTo);
    ppmiSendTo->menuAction()->setVisible(false);
    ppmiNew = addAction(ppmMessages, "ppmiNew", "New", &TfmMain::ppmiNewClick);
    ppmiEdit = addAction(ppmMessages, "ppmiEdit", "Edit", &TfmMain::ppmiEditClick);
    ppmiSelectAll = addAction(ppmMessages, "ppmiSelectAll", "Select All", &TfmMain::ppmiSelectAllClick);
    ppmiBatchJob = addAction(ppmMessages, "ppmiBatchJob", "Create Batch Job", &TfmMain::ppmiBatchJobClick);
    ppmiBatchJob->setVisible(false);
    ppmMessages->addSeparator();
    ppmMessages->addMenu(AddSortMenu(gMessages, ppmMessages));
    connect(gMessages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ppmMessages->popup(gMessages->viewport()->mapToGlobal(APos)); });

    // The menu's commands have keys of their own while the grid has the focus (the grid
    // itself does nothing with them). Send To opens its submenu at the current row.
    SetGridShortcuts(gMessages, ppmiNew, {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    SetGridShortcuts(gMessages, ppmiEdit,
                     {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    SetGridShortcuts(gMessages, ppmiSelectAll, {QKeySequence(Qt::CTRL | Qt::Key_A)});
    SetGridShortcuts(gMessages, ppmiBatchJob, {QKeySequence(Qt::CTRL | Qt::Key_B)});
    SetGridShortcuts(gMessages, ppmiSendTo->menuAction(), {QKeySequence(Qt::CTRL | Qt::Key_T)});
    connect(ppmiSendTo->menuAction(), &QAction::triggered, this, [this] {
        ppmiSendTo->popup(gMessages->viewport()->mapToGlobal(KeyboardMenuPosition(gMessages)));
    });

    ppmLog = new QMenu(this);
    ppmLog->setObjectName("ppmLog");
    ppmiSaveLogToFile = addAction(ppmLog, "ppmiSaveLogToFile", "Save To File", &TfmMain::ppmiSaveLogToFileClick);
    ppmiClearLog = addAction(ppmLog, "ppmiClearLog", "Clear", &TfmMain::ppmiClearLogClick);
    connect(memLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ppmLog->popup(memLog->viewport()->mapToGlobal(APos)); });
}

// ---- Start-up

namespace {

// The console's settings as their file holds them now; none when it is missing or does not
// read.
std::optional<TPlintharManagerConfig> LoadedManagerConfig() {
    try {
        TPlintharManagerConfig config;
        config.LoadConfig();
        return config;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

int TfmMain::ReadConfiguredLogLevel() {
    const auto config = LoadedManagerConfig();
    return config ? config->LogLevel() : LOG_DEBUG;  // unreadable or missing settings: log everything
}

bool TfmMain::ReadQueryOnStartup() {
    const auto config = LoadedManagerConfig();
    return config && config->QueryServiceOnStartup();
}

std::string TfmMain::GetEndpointDisplay() {
    const auto config = LoadedManagerConfig();
    if (!config || IsBlank(config->IP())) return {};
    return Format("%s:%d", config->EndPoint(), config->Port());
}

void TfmMain::LogManagerConfig() {
    static const char* const levelLines[] = {
        "  Log Level: None",    "  Log Level: Fatal", "  Log Level: Error",
        "  Log Level: Warning", "  Log Level: Info",  "  Log Level: Debug",
    };
    TPlintharManagerConfig config;
    if (fs::exists(ManagerConfigFile)) {
        config.LoadConfig();
        TFileLogger::Info("Manager Config File %s exists and is loaded", ManagerConfigFile);
    } else {
        TFileLogger::Info("Manager Config File %s does not exist", ManagerConfigFile);
    }
    const int level = config.LogLevel();
    LogInfo(level >= LOG_NONE && level <= LOG_DEBUG ? levelLines[level] : "  Log Level: Unknown");
    TFileLogger::Info("  Rest Endpoint: %s", GetEndpointDisplay());
    if (!IsBlank(config.UserName())) {
        TFileLogger::Info("  User Name: %s", config.UserName());
        LogInfo("  Password: *****");
    }
    LogInfo(config.QueryServiceOnStartup() ? "  Query Service On Startup: True" : "  Query Service On Startup: False");
}

void TfmMain::WriteLogLine(const std::string& AValue) { memLog->AppendLine(QString::fromStdString(AValue)); }

void TfmMain::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    // The start-up query runs at most once, however often the window is shown.
    if (FShown) return;
    FShown = true;
    if (ReadQueryOnStartup()) tmStartup->start();
}

void TfmMain::closeEvent(QCloseEvent* AEvent) {
    if (FCommandDepth > 0) {
        FCloseRequested = true;
        AEvent->ignore();
        return;
    }
    // The question, and the save it may lead to, run as a command: a save that fails shows its
    // error box and the window stays. Another close asked for meanwhile is this one.
    bool mayClose = false;
    ++FCommandDepth;
    RunGuarded([this, &mayClose] {
        mayClose = MayDropList("The message list has changes that are not saved. Save them before closing?");
    });
    --FCommandDepth;
    FCloseRequested = false;
    if (!mayClose) {
        AEvent->ignore();
        return;
    }
    QMainWindow::closeEvent(AEvent);
}

void TfmMain::RunWindowCommand(const std::function<void()>& AHandler) {
    ++FCommandDepth;
    RunGuarded(AHandler);
    if (--FCommandDepth == 0 && FCloseRequested) {
        FCloseRequested = false;
        close();
    }
}

void TfmMain::tmStartupTimer() {
    // Stopped before the query, so that a query that fails with an error box
    // is not repeated every second.
    tmStartup->stop();
    btnConnect->click();
}

// ---- Settings

void TfmMain::btnManagerSettingsClick() {
    TfmConfigEdit dialog(this);
    dialog.exec();
}

void TfmMain::btnServiceSettingsClick() { ShowServiceSettings(this); }

void TfmMain::btnLogFileClick() { ShowServiceLog(this); }

/*
 * Lets the operator view and change the service's own configuration through its "Config" resource.
 * ShowServiceSettings reads the console settings file, whose host, port and credentials address
 * every request, and opens the dialog. The constructor builds the controls, fetches the
 * configuration with a GET and copies it into them. Event sources live in a nested TGridDataSource
 * shown through a sort proxy, and New, Edit and Delete change that model in place. OK checks the
 * controls, writes them and the sources into FConfig, and PUTs the whole configuration back; only
 * a 200 answer closes the dialog.
 */
#include "manager/PlintharSvcConfigEdit.h"
#include "manager/ManagerApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>

#include "core/BlankText.h"
#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "manager/EndpointClient.h"
#include "manager/EventSourceDetail.h"
#include "manager/GridCommands.h"
#include "manager/LabelledControls.h"
#include "manager/LineEditSetup.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/ScreenFit.h"
#include "manager/WaitedWindowEvents.h"

namespace {

// An all-blank edit gives an empty string, which ValidateAndSendConfig treats as nothing entered.
std::string Trimmed(const QLineEdit* AEdit) { return std::string(TrimBlanks(AEdit->text().toStdString())); }

// Ignores case, so "https" and "HTTPS" both count.
bool IsHttps(const QString& AProtocol) { return AProtocol.toUpper() == "HTTPS"; }

}  // namespace

void ShowServiceSettings(QWidget* AOwner) {
    // A missing settings file is only logged; no dialog and no message box appear.
    if (!std::filesystem::exists(ManagerConfigFile)) {
        TFileLogger::Info("Manager Config File %s does not exist", ManagerConfigFile);
        return;
    }
    TPlintharManagerConfig config;
    config.LoadConfig();
    TFileLogger::Info("Manager Config File %s exists and is loaded", ManagerConfigFile);
    // The constructor can throw from FetchConfig; then nothing is shown and the exception reaches
    // the caller.
    TfmPlintharSvcConfigEdit editor(AOwner, config.EndPoint(), config.UserName(), config.Password(), config.Port());
    editor.exec();
}

// ---- TGridDataSource

TfmPlintharSvcConfigEdit::TGridDataSource::TGridDataSource(const TEventSourceList& AList, QObject* AParent)
    : TColumnTableModel(AParent), FList(AList) {
    // The model adds to and deletes from its own FList, so event sources reach FConfig only when
    // OK copies them back. Neither column has a sort value.
    SetColumns({{"Channel", [this](int ARecord) { return FList[ARecord].ChannelName(); }},
                {"Event Source Name", [this](int ARecord) { return FList[ARecord].EventSourceName(); }}});
}

void TfmPlintharSvcConfigEdit::TGridDataSource::AddSource(const TEventSource& ASource) {
    // Appended as the last source row; the proxy then places it according to the current sort.
    beginInsertRows({}, FList.Count(), FList.Count());
    FList.Add(ASource);
    endInsertRows();
}

void TfmPlintharSvcConfigEdit::TGridDataSource::ReplaceSource(int AIndex, const TEventSource& ASource) {
    FList.SetListItem(AIndex, ASource);
    // The row count is unchanged, so no insert or removal is announced.
    RecordsChanged(AIndex);
}

void TfmPlintharSvcConfigEdit::TGridDataSource::DeleteSource(int AIndex) {
    // The removal is announced around Delete, so the proxy and the view drop exactly this row.
    beginRemoveRows({}, AIndex, AIndex);
    FList.Delete(AIndex);
    endRemoveRows();
}

// ---- TfmPlintharSvcConfigEdit

TfmPlintharSvcConfigEdit::TfmPlintharSvcConfigEdit(QWidget* AOwner, const std::string& AHost,
                                                   const std::string& AUserName, const std::string& APassword,
                                                   uint16_t APort)
    : QDialog(AOwner ? AOwner : QApplication::activeWindow(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FHost(AHost),
      FPort(APort),
      FUserName(AUserName),
      FPassword(APassword) {
    // A null owner falls back to the active window as parent. The controls must exist before the
    // fetch fills them, and a failed fetch ends construction with its exception.
    // UpdateSecurityControls is called explicitly because loading the protocol fires
    // currentIndexChanged only when the index changes, which it does not when HTTP, already index
    // 0, is loaded.
    BuildControls();
    setWindowTitle(QString::fromStdString(Format("Simulator Sevice Config Edit %s:%d", FHost, FPort)));
    FetchConfig();
    LoadConfigToControls();
    UpdateSecurityControls();
}

// Detaches the proxy before the model is freed.
TfmPlintharSvcConfigEdit::~TfmPlintharSvcConfigEdit() { ClearEventSources(); }

void TfmPlintharSvcConfigEdit::BuildControls() {
    QFont font("Calibri");
    font.setPixelSize(15);
    setFont(font);

    // The settings scroll when the screen is too small for the window; OK and Cancel stay in view.
    auto* sbSettings = new QScrollArea(this);
    sbSettings->setObjectName("sbSettings");
    sbSettings->setFrameShape(QFrame::NoFrame);
    sbSettings->setWidgetResizable(true);
    sbSettings->setFocusPolicy(Qt::NoFocus);
    auto* pnSettings = new QWidget(sbSettings);
    pnSettings->setObjectName("pnSettings");

    auto* gbServiceSettings = new QGroupBox("Service Settings", pnSettings);
    gbServiceSettings->setObjectName("gbServiceSettings");
    // The controls live in the group's client, so that the group's caption labels the
    // group and each control is labelled by its own caption only.
    QWidget* serviceSettings = GroupClient(gbServiceSettings);
    auto* settings = new QFormLayout(serviceSettings);

    cbLogLevel = new QComboBox(serviceSettings);
    const char* levels[] = {"None", "Fatal", "Error", "Warning", "Info", "Debug"};
    // Each level's item data is its number as text, "0" to "5"; LoadConfigToControls looks it up
    // and ValidateAndSendConfig reads it back.
    for (int level = 0; level < 6; ++level) cbLogLevel->addItem(levels[level], QString::number(level));
    AddFormRow(settings, "Log Level", cbLogLevel, "cbLogLevel");
    ebEndPointIP = new QLineEdit(serviceSettings);
    AddFormRow(settings, "REST IP", ebEndPointIP, "ebEndPointIP");
    neEndPointPort = new QSpinBox(serviceSettings);
    // Zero is allowed here but refused as a missing port when OK is pressed.
    neEndPointPort->setRange(0, 65535);
    AddFormRow(settings, "REST Port", neEndPointPort, "neEndPointPort");
    cbProtocol = new QComboBox(serviceSettings);
    cbProtocol->addItems({"HTTP", "HTTPS"});
    AddFormRow(settings, "Protocol", cbProtocol, "cbProtocol");
    ebUserName = new QLineEdit(serviceSettings);
    lbUserName = AddFormRow(settings, "User Name", ebUserName, "ebUserName");
    ebPassword = new QLineEdit(serviceSettings);
    ShowAsPassword(ebPassword);
    lbPassword = AddFormRow(settings, "Password", ebPassword, "ebPassword");
    ebCertFile = new QLineEdit(serviceSettings);
    lbCertFile = AddFormRow(settings, "Cert File", ebCertFile, "ebCertFile");
    ebKeyFile = new QLineEdit(serviceSettings);
    lbKeyFile = AddFormRow(settings, "Key File", ebKeyFile, "ebKeyFile");
    ebRootCertFile = new QLineEdit(serviceSettings);
    lbRootCertFile = AddFormRow(settings, "Root Cert File", ebRootCertFile, "ebRootCertFile");

    auto* gbEventSources = new QGroupBox("Event Sources", pnSettings);
    gbEventSources->setObjectName("gbEventSources");
    QWidget* eventSources = GroupClient(gbEventSources);
    tvEventSources = new QTableView(eventSources);
    tvEventSources->setObjectName("tvEventSources");
    tvEventSources->setAccessibleName("Event Sources");
    KeepTabForFocus(tvEventSources);
    // At least four rows tall, each row being the font height plus 8 pixels, the same height set
    // below.
    tvEventSources->setMinimumHeight(4 * (tvEventSources->fontMetrics().height() + 8));
    tvEventSources->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvEventSources->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvEventSources->setSelectionMode(QAbstractItemView::SingleSelection);
    tvEventSources->setSortingEnabled(true);
    // Column -1 leaves the proxy unsorted, so rows keep the service's order until a header is
    // clicked.
    tvEventSources->sortByColumn(-1, Qt::AscendingOrder);
    tvEventSources->verticalHeader()->hide();
    tvEventSources->verticalHeader()->setDefaultSectionSize(tvEventSources->fontMetrics().height() + 8);
    tvEventSources->horizontalHeader()->setStretchLastSection(true);
    FSortedSources = new QSortFilterProxyModel(this);
    tvEventSources->setModel(FSortedSources);
    auto* sources = new QVBoxLayout(eventSources);
    sources->addWidget(tvEventSources);

    ppmEventSources = new QMenu(this);
    ppmEventSources->setObjectName("ppmEventSources");
    const auto addItem = [&](const char* ACaption, const char* AName, void (TfmPlintharSvcConfigEdit::*AHandler)(),
                             const QList<QKeySequence>& AKeys) {
        QAction* item = ppmEventSources->addAction(ACaption);
        item->setObjectName(AName);
        connect(item, &QAction::triggered, this, Guarded([this, AHandler] { (this->*AHandler)(); }));
        // The same keys as the main window's grid.
        SetGridShortcuts(tvEventSources, item, AKeys);
    };
    addItem("New", "ppmiNew", &TfmPlintharSvcConfigEdit::ppmiNewClick,
            {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    addItem("Edit", "ppmiEdit", &TfmPlintharSvcConfigEdit::ppmiEditClick,
            {QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    addItem("Delete", "ppmiDelete", &TfmPlintharSvcConfigEdit::ppmiDeleteClick, {QKeySequence(Qt::Key_Delete)});
    ppmEventSources->addSeparator();
    ppmEventSources->addMenu(AddSortMenu(tvEventSources, ppmEventSources));
    tvEventSources->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens where the grid was clicked; the position comes in viewport coordinates and is
    // mapped to the screen.
    connect(tvEventSources, &QWidget::customContextMenuRequested, this, [this](const QPoint& APosition) {
        ppmEventSources->popup(tvEventSources->viewport()->mapToGlobal(APosition));
    });

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Enter in an edit must not send the whole configuration.
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));
    // Changing the protocol enables or greys out the credential and certificate controls.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, Guarded([this] { cbProtocolChange(); }));

    auto* page = new QVBoxLayout(pnSettings);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(gbServiceSettings);
    page->addWidget(gbEventSources, 1);
    sbSettings->setWidget(pnSettings);
    auto* window = new QVBoxLayout(this);
    window->addWidget(sbSettings, 1);
    window->addLayout(buttons);
    setFixedSize(FittedSize(QSize(520, 680), WindowRoom(this)));
}

void TfmPlintharSvcConfigEdit::FetchConfig() {
    // Addresses the service with the console's settings, not with the values the dialog edits.
    TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
    TFileLogger::Info("GET %s", client.FullURL());
    const std::string answer = WaitForService([&] { return client.Get(); });
    try {
        // A parse failure becomes one Exception naming the URL, and it escapes the constructor.
        FConfig = TPlintharServiceConfig::GetFromJsonString(answer);
    } catch (const std::exception& e) {
        // A failed request answers with its failure text, which tells the
        // operator more than the JSON reader's complaint about it.
        throw Exception(Format("No service configuration from %s: %s", client.FullURL(),
                               client.ResponseCode() == 200 ? std::string(e.what()) : answer));
    }
}

void TfmPlintharSvcConfigEdit::LoadConfigToControls() {
    ebEndPointIP->setText(QString::fromStdString(FConfig.IP()));
    neEndPointPort->setValue(FConfig.Port());
    // MatchFixedString ignores case, so a stored "https" selects "HTTPS". A protocol not in the
    // list leaves no selection, which OK then refuses.
    cbProtocol->setCurrentIndex(cbProtocol->findText(QString::fromStdString(FConfig.Protocol()), Qt::MatchFixedString));
    ebUserName->setText(QString::fromStdString(FConfig.UserName()));
    ebPassword->setText(QString::fromStdString(FConfig.Password()));
    ebCertFile->setText(QString::fromStdString(FConfig.CertFile()));
    ebKeyFile->setText(QString::fromStdString(FConfig.KeyFile()));
    ebRootCertFile->setText(QString::fromStdString(FConfig.RootCertFile()));
    ShowEventSources(FConfig.SourceList());
    // The level is found by its item data; a level outside 0 to 5 shows as None.
    const int level = cbLogLevel->findData(QString::number(FConfig.LogLevel()));
    cbLogLevel->setCurrentIndex(level >= 0 ? level : 0);
}

void TfmPlintharSvcConfigEdit::UpdateSecurityControls() {
    // No selection counts as HTTP, so every credential and certificate control is disabled.
    const bool https = cbProtocol->currentIndex() >= 0 && IsHttps(cbProtocol->currentText());
    for (QWidget* control :
         std::initializer_list<QWidget*>{lbUserName, ebUserName, lbPassword, ebPassword, lbCertFile, ebCertFile,
                                         lbKeyFile, ebKeyFile, lbRootCertFile, ebRootCertFile})
        control->setEnabled(https);
}

void TfmPlintharSvcConfigEdit::cbProtocolChange() { UpdateSecurityControls(); }

void TfmPlintharSvcConfigEdit::ShowEventSources(const TEventSourceList& AEventSourceList) {
    // The proxy is detached and the old model freed before a new model is made from the list.
    ClearEventSources();
    FDataSource = std::make_unique<TGridDataSource>(AEventSourceList);
    FSortedSources->setSourceModel(FDataSource.get());
}

void TfmPlintharSvcConfigEdit::ClearEventSources() {
    // The proxy is detached first, so it never refers to a freed model; the destructor relies on
    // this order too.
    FSortedSources->setSourceModel(nullptr);
    FDataSource.reset();
}

int TfmPlintharSvcConfigEdit::SelectedSourceIndex() const {
    const QModelIndexList rows = tvEventSources->selectionModel()->selectedRows();
    // Gives the source row of the one selected row, or -1 when nothing is selected.
    return rows.size() == 1 ? FSortedSources->mapToSource(rows.front()).row() : -1;
}

void TfmPlintharSvcConfigEdit::ppmiNewClick() {
    TfmEventSourceDetail dialog(this);
    // Added only on OK; a new source needs no selection.
    if (dialog.exec() == QDialog::Accepted) FDataSource->AddSource(dialog.EventSource());
}

void TfmPlintharSvcConfigEdit::ppmiEditClick() {
    const int row = SelectedSourceIndex();
    if (row < 0) {
        TMessageBoxes::ShowError(this, "You must select an Event Source.");
        return;
    }
    // The dialog gets a pointer to the model's record, and the row is replaced only on OK.
    TfmEventSourceDetail dialog(this, &FDataSource->Sources()[row]);
    if (dialog.exec() == QDialog::Accepted) FDataSource->ReplaceSource(row, dialog.EventSource());
}

void TfmPlintharSvcConfigEdit::ppmiDeleteClick() {
    const int row = SelectedSourceIndex();
    if (row < 0) {
        TMessageBoxes::ShowError(this, "You must select an Event Source.");
        return;
    }
    const TEventSource& source = FDataSource->Sources()[row];
    // Nothing is deleted unless the operator confirms.
    if (TMessageBoxes::Confirm(
            this, Format("Delete Event Source %s from channel %s?", source.EventSourceName(), source.ChannelName())))
        FDataSource->DeleteSource(row);
}

bool TfmPlintharSvcConfigEdit::Refuse(const std::string& AMessage) {
    // Returns false so that each check can end with return Refuse(...).
    TMessageBoxes::ShowError(this, AMessage);
    return false;
}

bool TfmPlintharSvcConfigEdit::ValidateAndSendConfig() {
    // Fields are written into FConfig as each check passes, so a refusal partway leaves the
    // earlier fields already updated. Nothing is sent until every check passes, and the next OK
    // reads all the controls again. The checks run in order: host, port, protocol, credentials
    // when HTTPS, then sources.
    const std::string host = Trimmed(ebEndPointIP);
    if (host.empty()) return Refuse("You must enter an end point host.");
    FConfig.SetIP(host);
    if (neEndPointPort->value() == 0) return Refuse("You must enter an end point port.");
    FConfig.SetPort(static_cast<uint16_t>(neEndPointPort->value()));
    if (cbProtocol->currentIndex() < 0) return Refuse("You must select a protocol.");
    FConfig.SetProtocol(cbProtocol->currentText().toStdString());

    // Over HTTP the service demands no credentials and loads no TLS files,
    // whatever the greyed-out edits still show.
    const bool https = IsHttps(cbProtocol->currentText());
    FConfig.SetUserName(https ? Trimmed(ebUserName) : "");
    FConfig.SetPassword(https ? Trimmed(ebPassword) : "");
    FConfig.SetCertFile(https ? Trimmed(ebCertFile) : "");
    FConfig.SetKeyFile(https ? Trimmed(ebKeyFile) : "");
    FConfig.SetRootCertFile(https ? Trimmed(ebRootCertFile) : "");
    if (https) {
        if (FConfig.UserName().empty()) return Refuse("You must enter a user name.");
        if (FConfig.Password().empty()) return Refuse("You must enter a password.");
        if (FConfig.CertFile().empty()) return Refuse("You must enter a cert file.");
        if (FConfig.KeyFile().empty()) return Refuse("You must enter a key file.");
        if (FConfig.RootCertFile().empty()) return Refuse("You must enter a root cert file.");
    }

    // The selected level's data text gives its number, so "Warning" gives 3; no selection sends 0.
    FConfig.SetLogLevel(cbLogLevel->currentIndex() >= 0 ? cbLogLevel->currentData().toString().toInt() : 0);
    // An empty source list is refused, so no configuration without event sources is ever sent.
    if (FDataSource->Sources().Count() == 0) return Refuse("You must have at least one Event Source.");
    FConfig.SetSourceList(FDataSource->Sources());

    try {
        TEndpointClient client(FHost, FPort, FUserName, FPassword, "Config");
        TFileLogger::Error("PUT %s", client.FullURL());
        WaitForService([&] { client.Put(FConfig.AsJsonString()); });
        // Only a 200 answer returns true and so closes the dialog; any other code is shown and the
        // dialog stays open for another try.
        if (client.ResponseCode() == 200) {
            TMessageBoxes::ShowInformation(this, "New config sent to simulator service.");
            return true;
        }
        TMessageBoxes::ShowInformation(this, Format("Error received from Endpoint %s.\r\nErrorCode: %d: %s",
                                                    client.FullURL(), client.ResponseCode(), client.ResponseText()));
        return false;
    } catch (const std::exception& e) {
        // Exceptions from the request are only logged; returning false keeps the dialog and its
        // edits.
        TFileLogger::Error("Exception Sending Config: %s", e.what());
        return false;
    }
}

void TfmPlintharSvcConfigEdit::btnOKClick() {
    // A refused or failed send keeps the dialog open.
    if (ValidateAndSendConfig()) accept();
}

void TfmPlintharSvcConfigEdit::btnCancelClick() {
    // Declining the question keeps the dialog and every edit.
    if (TMessageBoxes::Confirm(this, "Cancel without saving?")) reject();
}

void TfmPlintharSvcConfigEdit::keyPressEvent(QKeyEvent* AEvent) {
    // Esc is the Cancel button, question included; only the close box leaves
    // without asking.
    if (AEvent->key() == Qt::Key_Escape) {
        RunGuarded([this] { btnCancelClick(); });
        return;
    }
    // Enter presses the button that has the focus; in an edit it sends nothing.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        // isAncestorOf limits Enter to this dialog's own buttons; with the focus anywhere else,
        // the key is swallowed.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && isAncestorOf(button))
            RunGuarded([button] { button->click(); });
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

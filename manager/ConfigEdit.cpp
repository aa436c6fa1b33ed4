/*
 * Edits the manager settings file in a form: it loads the file's values when the file exists and
 * writes them back once OK is confirmed. When the file is missing, both combo boxes start blank
 * and a red warning shows. The protocol box governs the credentials: they are enabled, loaded and
 * saved only while HTTPS is chosen.
 */
#include "manager/ConfigEdit.h"
#include "manager/ManagerApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>

#include "core/BlankText.h"
#include "core/Format.h"
#include "manager/LabelledControls.h"
#include "manager/LineEditSetup.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerConfig.h"

namespace {

// Needs a real selection: at index -1 the box never counts as HTTPS, whatever text it shows.
bool IsHttps(const QComboBox* AProtocol) {
    return AProtocol->currentIndex() >= 0 && AProtocol->currentText().toUpper() == "HTTPS";
}

}  // namespace

TfmConfigEdit::TfmConfigEdit(QWidget* AOwner) : TfmBaseModalForm(AOwner) {
    setWindowTitle("Sim Manager Config Edit");
    gbModal->setTitle("Config Detail");
    auto* layout = new QFormLayout(pnModal);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    ebConfigFile = new QLineEdit(pnModal);
    ebConfigFile->setReadOnly(true);
    // The read-only path box takes the tooltip colours, so it looks different from the editable
    // fields.
    QPalette palette = ebConfigFile->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    ebConfigFile->setPalette(palette);
    lbFileWarning = new QLabel("Config File Does Not Exist", pnModal);
    lbFileWarning->setObjectName("lbFileWarning");
    lbFileWarning->setStyleSheet("color: red;");
    lbFileWarning->setVisible(false);
    auto* fileRow = new QWidget(pnModal);
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(ebConfigFile, 1);
    fileLayout->addWidget(lbFileWarning);
    ebConfigFile->setObjectName("ebConfigFile");
    // Its label is not beside it but beside the row it shares with the warning.
    ebConfigFile->setAccessibleName("Config File");
    layout->addRow(BuddyLabel("Config File", ebConfigFile), fileRow);

    cbLogLevel = new QComboBox(pnModal);
    cbLogLevel->addItems({"None", "Fatal", "Error", "Warning", "Info", "Debug"});
    AddFormRow(layout, "Log Level", cbLogLevel, "cbLogLevel");
    ebEndPointIP = new QLineEdit(pnModal);
    AddFormRow(layout, "Rest Host", ebEndPointIP, "ebEndPointIP");
    // The format "0;(0)" only differs from plain digits below 0, which the
    // range leaves out.
    neEndPointPort = new QSpinBox(pnModal);
    neEndPointPort->setRange(0, 65535);
    neEndPointPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    AddFormRow(layout, "Rest Port", neEndPointPort, "neEndPointPort");
    cbProtocol = new QComboBox(pnModal);
    cbProtocol->addItems({"HTTP", "HTTPS"});
    AddFormRow(layout, "Protocol", cbProtocol, "cbProtocol");
    ebUserName = new QLineEdit(pnModal);
    lbUserName = AddFormRow(layout, "User Name", ebUserName, "ebUserName");
    ebPassword = new QLineEdit(pnModal);
    ShowAsPassword(ebPassword);
    lbPassword = AddFormRow(layout, "Password", ebPassword, "ebPassword");
    ckbQuerySvcOnStartup = new QCheckBox("Query Service On Startup", pnModal);
    ckbQuerySvcOnStartup->setObjectName("ckbQuerySvcOnStartup");
    // An empty label keeps the check box in the field column, in line with the other controls.
    layout->addRow(QString(), ckbQuerySvcOnStartup);
    SetClientSize(680, 330);

    // A long path shows its end, the file's name; the tooltip holds all of it.
    ebConfigFile->setText(QString::fromStdString(ManagerConfigFile));
    ebConfigFile->setToolTip(ebConfigFile->text());
    // The error_code overload does not throw; a path that cannot be checked counts as missing and
    // shows the warning.
    std::error_code ignored;
    if (std::filesystem::exists(ManagerConfigFile, ignored)) {
        LoadConfigToControls();
    } else {
        // Index -1 leaves both boxes blank; a save then writes an empty protocol and log level -1.
        cbLogLevel->setCurrentIndex(-1);
        cbProtocol->setCurrentIndex(-1);
        lbFileWarning->setVisible(true);
    }
    // Runs once here because the signal is connected only after this; without it, the credential
    // controls would stay enabled for HTTP.
    UpdateCredentialControls();
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, Guarded([this] { cbProtocolChange(); }));
}

void TfmConfigEdit::cbProtocolChange() { UpdateCredentialControls(); }

void TfmConfigEdit::UpdateCredentialControls() {
    const bool https = IsHttps(cbProtocol);
    for (QWidget* control : std::initializer_list<QWidget*>{lbUserName, ebUserName, lbPassword, ebPassword})
        control->setEnabled(https);
}

void TfmConfigEdit::LoadConfigToControls() {
    TPlintharManagerConfig config;
    config.LoadConfig();
    ebEndPointIP->setText(QString::fromStdString(config.IP()));
    neEndPointPort->setValue(config.Port());
    const int level = config.LogLevel();
    // Only 0 to 5 match an item; a stored level such as 7 leaves the box blank.
    cbLogLevel->setCurrentIndex(level >= 0 && level < cbLogLevel->count() ? level : -1);
    // MatchFixedString compares without case, so "https" selects HTTPS; an unknown protocol gives
    // -1 and a blank box.
    cbProtocol->setCurrentIndex(cbProtocol->findText(QString::fromStdString(config.Protocol()), Qt::MatchFixedString));
    if (IsHttps(cbProtocol)) {
        ebUserName->setText(QString::fromStdString(config.UserName()));
        ebPassword->setText(QString::fromStdString(config.Password()));
    }
    ckbQuerySvcOnStartup->setChecked(config.QueryServiceOnStartup());
}

bool TfmConfigEdit::AcceptDialog() {
    // Declining returns false before anything is written.
    if (!TMessageBoxes::Confirm(this, Format("Save config to file %s?", ManagerConfigFile))) return false;
    SaveControlsToConfig();
    return true;
}

void TfmConfigEdit::SaveControlsToConfig() {
    TPlintharManagerConfig config;
    config.SetIP(std::string(TrimBlanks(ebEndPointIP->text().toStdString())));
    // The cast cannot lose digits, because the spin box only allows 0 to 65535.
    config.SetPort(static_cast<uint16_t>(neEndPointPort->value()));
    config.SetProtocol(cbProtocol->currentIndex() >= 0 ? cbProtocol->currentText().toStdString() : std::string());
    const bool https = IsHttps(cbProtocol);
    // For HTTP both credentials are saved empty, whatever the disabled fields still hold.
    config.SetUserName(https ? ebUserName->text().toStdString() : std::string());
    config.SetPassword(https ? ebPassword->text().toStdString() : std::string());
    // The index is the level number, from 0 for None to 5 for Debug, or -1 when the box is blank.
    config.SetLogLevel(cbLogLevel->currentIndex());
    config.SetQueryServiceOnStartup(ckbQuerySvcOnStartup->isChecked());
    config.SaveConfig();
    lbFileWarning->setVisible(false);
}

#pragma once
// "Sim Manager Config Edit": edits the console's settings file
// (ManagerConfigFile) directly. OK asks before it saves; the next operation
// that reads the settings sees the change. A file that exists but is no XML
// makes the constructor raise, so the dialog never opens.

#include "manager/BaseModalForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TfmConfigEdit : public TfmBaseModalForm {
    Q_OBJECT

public:
    explicit TfmConfigEdit(QWidget* AOwner = nullptr);

    bool AcceptDialog() override;

    void cbProtocolChange();

private:
    // User name and password only mean something for "HTTPS".
    void UpdateCredentialControls();
    void LoadConfigToControls();
    void SaveControlsToConfig();

    QLineEdit* ebConfigFile;
    QLabel* lbFileWarning;
    QComboBox* cbLogLevel;
    QLineEdit* ebEndPointIP;
    QSpinBox* neEndPointPort;
    QComboBox* cbProtocol;
    QLabel* lbUserName;
    QLineEdit* ebUserName;
    QLabel* lbPassword;
    QLineEdit* ebPassword;
    QCheckBox* ckbQuerySvcOnStartup;
};

#pragma once
// The window in which the operator reads, edits and replaces the writer
// service's configuration. It fetches the configuration when it is made (GET
// "Config"; no window without one), and OK checks the entries and sends the
// whole configuration back (PUT "Config"), after which the service saves it
// and reconfigures itself. Event sources are edited in a grid with a popup
// menu (New, Edit, Delete) and TfmEventSourceDetail.
//
// The four connection values only address the service; the configuration's
// own user name and password are the credentials the service will demand.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "core/EventSource.h"
#include "core/PlintharServiceConfig.h"
#include "manager/ColumnTableModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

// The main window's "Plinthar Service Settings": opens the editor for the
// service of the console's settings; without a console configuration file it
// only logs so.
void ShowServiceSettings(QWidget* AOwner);

class TfmPlintharSvcConfigEdit : public QDialog {
    Q_OBJECT

public:
    // The grid's rows: a private copy of the event sources, addressed by their
    // index in that copy whatever order the view shows them in.
    class TGridDataSource : public TColumnTableModel {
    public:
        enum TColumn { colChannel, colEventSourceName, ColumnCount };

        explicit TGridDataSource(const TEventSourceList& AList, QObject* AParent = nullptr);

        const TEventSourceList& Sources() const { return FList; }
        // Each changes the list and announces it, so the grid redraws.
        void AddSource(const TEventSource& ASource);
        void ReplaceSource(int AIndex, const TEventSource& ASource);
        void DeleteSource(int AIndex);

    protected:
        int RecordCount() const override { return FList.Count(); }

    private:
        TEventSourceList FList;
    };

    // Fetches the service's configuration from AHost:APort; raises when the
    // answer is no configuration, and then no window exists.
    TfmPlintharSvcConfigEdit(QWidget* AOwner, const std::string& AHost, const std::string& AUserName,
                             const std::string& APassword, uint16_t APort);
    ~TfmPlintharSvcConfigEdit() override;

    void btnOKClick();
    void btnCancelClick();
    void ppmiNewClick();
    void ppmiEditClick();
    void ppmiDeleteClick();

    // Replaces the grid's rows by a copy of AEventSourceList.
    void ShowEventSources(const TEventSourceList& AEventSourceList);
    void ClearEventSources();
    // True exactly when the service accepted the configuration.
    bool ValidateAndSendConfig();

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void BuildControls();
    void FetchConfig();
    void LoadConfigToControls();
    void UpdateSecurityControls();
    void cbProtocolChange();
    // The data-source row of the one selected grid row, -1 unless exactly one is selected.
    int SelectedSourceIndex() const;
    bool Refuse(const std::string& AMessage);

    QComboBox* cbLogLevel;
    QLineEdit* ebEndPointIP;
    QSpinBox* neEndPointPort;
    QComboBox* cbProtocol;
    QLineEdit* ebUserName;
    QLineEdit* ebPassword;
    QLineEdit* ebCertFile;
    QLineEdit* ebKeyFile;
    QLineEdit* ebRootCertFile;
    QLabel* lbUserName;
    QLabel* lbPassword;
    QLabel* lbCertFile;
    QLabel* lbKeyFile;
    QLabel* lbRootCertFile;
    QTableView* tvEventSources;
    QSortFilterProxyModel* FSortedSources;
    QMenu* ppmEventSources;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    std::string FHost;
    uint16_t FPort;
    std::string FUserName;
    std::string FPassword;
    TPlintharServiceConfig FConfig;
    std::unique_ptr<TGridDataSource> FDataSource;
};

#pragma once
// The window that shows the writer service's log file: it fetches the plain
// log text (GET "Log?textOnly") once before it shows, then again every few
// seconds while it is open, and keeps the last lines in view. The period
// (5 to 120 seconds) is remembered per user when the window is closed with
// Enter.
//
//   TfmLogViewer viewer(this, "http://127.0.0.1:4200", user, password);
//   viewer.exec();

#include <string>

#include "manager/BaseModalForm.h"

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

// The main window's "View Log File": opens the viewer for the service of the
// console's settings; raises when they cannot be loaded.
void ShowServiceLog(QWidget* AOwner);

class TfmLogViewer : public TfmBaseModalForm {
    Q_OBJECT

public:
    // ABaseURL: scheme, "://", host, ":" and port.
    TfmLogViewer(QWidget* AOwner, const std::string& ABaseURL, const std::string& AUserName,
                 const std::string& APassword);

    // Stops the refreshes and remembers the period.
    bool AcceptDialog() override;

    void tmRefreshTimer();
    // One fetch of the log into the text box; failures are logged and leave
    // the text as it was.
    void LoadLogFile(const std::string& ABaseURL, const std::string& AUserName, const std::string& APassword);

private:
    void LoadRefreshSetting();
    void SaveRefreshSetting();
    void StartRefreshTimer();

    QPlainTextEdit* memLogFile;
    QSpinBox* spRefresh;
    QLabel* RzLabel1;
    QLabel* RzLabel2;
    QTimer* tmRefresh;

    std::string FBaseURL;
    std::string FUserName;
    std::string FPassword;
};

/*
 * Helpers for the main-window tests. They reset or write the console settings file, make the main
 * window, read its log pane back without time and thread, and fill and select rows of the message
 * grid. ResetManagerSettings or WriteManagerConfig is meant to run before MakeMainWindow, because
 * the window reads the settings file when it is made.
 */
#include "MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "ManagerTestSupport.h"
#include "manager/LogPane.h"
#include "manager/PlintharManagerConfig.h"

namespace manager_test {

// SetupConfigFile runs first so that ManagerConfigFile names the file to remove.
void ResetManagerSettings() {
    SetupConfigFile();
    std::filesystem::remove(ManagerConfigFile);
    ClearFormSettings();
}

void WriteManagerConfig(uint16_t APort, int ALogLevel, bool AQueryOnStartup, const std::string& AUserName,
                        const std::string& APassword) {
    TPlintharManagerConfig config;
    config.SetIP("127.0.0.1");
    config.SetPort(APort);
    // The protocol follows the user name: empty gives HTTP, and any name gives HTTPS.
    config.SetProtocol(AUserName.empty() ? "HTTP" : "HTTPS");
    config.SetUserName(AUserName);
    config.SetPassword(APassword);
    config.SetLogLevel(ALogLevel);
    config.SetQueryServiceOnStartup(AQueryOnStartup);
    config.SaveConfig();
}

std::unique_ptr<TfmMain> MakeMainWindow() { return std::make_unique<TfmMain>(); }

QStringList LogLines(const TfmMain& AWindow) {
    QStringList lines;
    for (const QString& line : AWindow.findChild<TLogPane*>("memLog")->Lines()) {
        // Empty pane lines are skipped, so blank lines never show up in the results.
        if (line.isEmpty()) continue;
        // "2024-Mar-05 14:07:09.750 [0x000004D2] INFO  - text" -> "INFO  - text"
        const qsizetype thread = line.indexOf("] ");
        lines << (thread < 0 ? line : line.mid(thread + 2));
    }
    return lines;
}

bool WaitForLogLine(const TfmMain& AWindow, const QString& AText) {
    // qWaitFor processes events while it polls, so lines logged by the window's own work keep
    // arriving.
    const bool found = QTest::qWaitFor([&] {
        for (const QString& line : LogLines(AWindow))
            if (line.endsWith(AText)) return true;
        return false;
    });
    if (!found)
        ADD_FAILURE() << "no line ends with \"" << AText.toStdString() << "\" in the log pane:\n"
                      << LogLines(AWindow).join('\n').toStdString();
    return found;
}

TEventLogMessage MakeMessage(const std::string& AMsgClass, int32_t ACategory, uint32_t AMessageID,
                             const std::string& ALogMessage) {
    TEventLogMessage message;
    message.SetMsgClass(AMsgClass);
    message.SetCategory(ACategory);
    message.SetMessageID(AMessageID);
    message.SetLogMessage(ALogMessage);
    return message;
}

void ShowAndSelect(TfmMain& AWindow, const TEventLogMessageList& AList, const std::vector<int>& AViewRows) {
    AWindow.ShowMessages(&AList);
    auto* grid = AWindow.findChild<QTableView*>("gMessages");
    // Any earlier selection is dropped, so afterwards exactly the given rows are selected.
    grid->clearSelection();
    for (const int row : AViewRows)
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace manager_test

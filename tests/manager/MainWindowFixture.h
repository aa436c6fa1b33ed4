#pragma once
// What the main-window tests share: a console settings file of the test's
// choosing, the window made as the program makes it, its log pane read back
// and the next modal dialog driven by the test.
//
//   WriteManagerConfig(service.Port());
//   auto window = MakeMainWindow();
//   ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "manager/PlintharManagerMain.h"

namespace manager_test {

struct TManagerSettings {
    uint16_t Port = 4200;
    int LogLevel = 5;
    bool QueryOnStartup = false;
    std::string UserName;
    std::string Password;
};

// Sets ManagerConfigFile and removes the settings file and remembered dialog
// choices, so every test starts as a first start.
void ResetManagerSettings();
void WriteManagerConfig(const TManagerSettings& ASettings);

std::unique_ptr<TfmMain> MakeMainWindow();

// The log pane's lines without their time and thread, as "INFO  - text".
QStringList LogLines(const TfmMain& AWindow);
// Waits until a line of the pane ends with AText.
bool WaitForLogLine(const TfmMain& AWindow, const QString& AText);

// Runs AAction on the next modal dialog once it shows.
void OnNextDialog(std::function<void(QDialog&)> AAction);

TEventLogMessage MakeMessage(const std::string& AMsgClass, int32_t ACategory, uint32_t AMessageID,
                             const std::string& ALogMessage);
// Shows AList in the window's grid and selects the given view rows.
void ShowAndSelect(TfmMain& AWindow, const TEventLogMessageList& AList, const std::vector<int>& AViewRows);

}  // namespace manager_test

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

#include "DialogTestSupport.h"
#include "manager/PlintharManagerMain.h"

namespace manager_test {

// Sets ManagerConfigFile and removes the settings file and remembered dialog
// choices, so every test starts as a first start.
void ResetManagerSettings();
// Settings for the service at 127.0.0.1:APort; a user name makes them HTTPS.
void WriteManagerConfig(uint16_t APort, int ALogLevel = 5, bool AQueryOnStartup = false,
                        const std::string& AUserName = {}, const std::string& APassword = {});

std::unique_ptr<TfmMain> MakeMainWindow();

// The log pane's lines without their time and thread, as "INFO  - text".
QStringList LogLines(const TfmMain& AWindow);
// Waits until a line of the pane ends with AText.
bool WaitForLogLine(const TfmMain& AWindow, const QString& AText);

TEventLogMessage MakeMessage(const std::string& AMsgClass, int32_t ACategory, uint32_t AMessageID,
                             const std::string& ALogMessage);
// Shows AList in the window's grid and selects the given view rows.
void ShowAndSelect(TfmMain& AWindow, const TEventLogMessageList& AList, const std::vector<int>& AViewRows);

}  // namespace manager_test

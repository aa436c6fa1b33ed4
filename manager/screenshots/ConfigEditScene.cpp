// The console settings dialog before the first save, and over a saved file.
#include <filesystem>

#include "Screenshots.h"
#include "manager/ConfigEdit.h"
#include "manager/PlintharManagerConfig.h"

namespace {

const bool registered = RegisterScene("ConfigEdit", [](const std::string& AFolder) {
    std::filesystem::create_directories(TPlintharManagerConfig::ConfigFolder());
    ManagerConfigFile = TPlintharManagerConfig::DefaultConfigFile();
    // Without the file, the first dialog shows the state before any save; remove does nothing when
    // the file is already absent.
    std::filesystem::remove(ManagerConfigFile);
    {
        // The inner scope ends this dialog before the file is written.
        TfmConfigEdit dialog;
        SaveWindowImage(dialog, AFolder, "ConfigEditNoFile");
    }
    TPlintharManagerConfig config;
    config.SetIP("svc01.example.lan");
    config.SetPort(7443);
    config.SetProtocol("HTTPS");
    config.SetUserName("operator");
    config.SetPassword("Tr0ub4dor&3");
    config.SetLogLevel(4);
    config.SetQueryServiceOnStartup(true);
    config.SaveConfig();
    // This dialog is made after SaveConfig, so it opens over the values saved just above.
    TfmConfigEdit dialog;
    SaveWindowImage(dialog, AFolder, "ConfigEdit");
});

}  // namespace

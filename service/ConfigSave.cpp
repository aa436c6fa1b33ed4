#include "service/ConfigSave.h"

#include <mutex>

#include "core/Exceptions.h"
#include "core/FileLogger.h"
#include "core/Format.h"
#include "core/PlintharServiceConfig.h"
#include "service/EndPointListenSettings.h"
#include "service/ServiceState.h"

namespace {

// While an endpoint runs, only PUT config changes CurrentConfig and the file (the engine
// reloads and goes back with its endpoint stopped, once every request has ended), so one
// save at a time needs ConfigLock only to copy and to replace.
std::mutex Saving;

}  // namespace

void SaveServiceConfig(const std::string& AJson, uint16_t AListeningPort, const TParsedSizeCharge& ACharge) {
    const std::string ownFile = TPlintharServiceConfig::DefaultConfigFile();
    std::lock_guard one(Saving);
    // The body is applied to a copy, so a body that fails half way, a configuration the service
    // could not start with or a file that cannot be written leave the live configuration as it
    // was.
    TPlintharServiceConfig config = LoadedConfigCopy();
    config.SetAsJsonString(AJson, ACharge);
    config.SetConfigFile(ownFile);
    config.CheckEventSources();
    if (const auto key = config.DuplicateWriterKey())
        throw Exception(Format("Event source %s is configured twice; the service could not start with it", *key));
    config.CheckCredentials();
    endpoint::CheckListenSettings(config.IP(), config.Port(), config.Protocol(), config.CertFile(), config.KeyFile(),
                                  config.RootCertFile(), AListeningPort);
    config.SaveToConfigFile(ownFile);
    {
        std::lock_guard lock(ConfigLock);
        LoadedConfig() = std::move(config);
    }
    LogInfo("[EndPoint] Config Saved");
}

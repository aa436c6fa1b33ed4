#pragma once
// How PUT config changes the service's configuration: the JSON is applied to a copy of
// CurrentConfig, the copy checked as the service would start with it, saved to the service's
// own configuration file, and only then made the current one. A body that does not apply, or a
// configuration that fails a check or cannot be saved, raises and changes neither.
//
// One save at a time, each applied to what the one before saved; it holds its own lock for
// that, taken before ConfigLock. ConfigLock is held only to copy the current configuration and
// to replace it, not while the copy is checked (which reads certificate files and binds probe
// sockets) and saved, so GET config and message sets do not wait for the checks.

#include <cstdint>
#include <string>

#include "core/JsonText.h"

// AJson: the configuration's JSON form, applied over the current one; ACharge is told what it
// costs once read. Saved is always the service's own file, whatever "configFile" the JSON
// names. AListeningPort is the port the running endpoint holds, which the listen-settings check
// takes for free (endpoint::CheckListenSettings).
void SaveServiceConfig(const std::string& AJson, uint16_t AListeningPort, const TParsedSizeCharge& ACharge);

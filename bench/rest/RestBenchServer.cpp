// Serves the service's REST routes for the load benchmark, without writers:
//
//   RestBenchServer <http-port> <https-port> <cert-file> <key-file>
//
// Both endpoints listen on 127.0.0.1 until stdin closes. The configuration served by GET /config
// is the default one with two event sources, as a small installation has.

#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "core/FileLogger.h"
#include "core/PlintharServiceConfig.h"
#include "service/PlintharServiceEndPoint.h"
#include "service/ServiceState.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: RestBenchServer <http-port> <https-port> <cert-file> <key-file>\n";
    return 2;
  }
  // The service's usual level: requests log only at the debug level, so nothing here.
  TFileLogger::SetFileLogLevel(LOG_INFO, [](const std::string&) {});
  {
    std::lock_guard lock(ConfigLock);
    CurrentConfig = std::make_unique<TPlintharServiceConfig>(TPlintharServiceConfig::DefaultConfigFile());
    CurrentConfig->SetAsJsonString(
        R"({"eventSources":[{"channelName":"Application","eventSourceName":"Sim"},)"
        R"({"channelName":"System","eventSourceName":"Bench"}]})");
  }
  Plinthars = std::make_unique<TPlintharDictionary>();

  const auto port = [](const char* AText) { return static_cast<uint16_t>(std::stoi(AText)); };
  TPlintharServiceEndPoint http("127.0.0.1", port(argv[1]), "HTTP", "", "", "", "", "", 0, Plinthars.get());
  TPlintharServiceEndPoint https("127.0.0.1", port(argv[2]), "HTTPS", argv[3], argv[4], "", "bench", "bench",
                                 0, Plinthars.get());
  if (!http.Start() || !https.Start()) {
    std::cerr << "cannot start the endpoints\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  https.Stop();
  http.Stop();
  TFileLogger::CloseLog();
  return 0;
}

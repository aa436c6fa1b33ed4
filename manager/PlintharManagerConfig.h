#pragma once
// The console's own settings, kept in one XML file under the common
// application-data folder. Every operation that needs a setting makes one,
// loads it, reads what it needs and drops it:
//   TPlintharManagerConfig config;
//   config.LoadConfig();                 // raises when the file is missing or not XML
//   TEndpointClient client(config.EndPoint(), config.Port(), ...);

#include <cstdint>
#include <string>

// Full path of the console configuration file, set once at start-up.
extern std::string ManagerConfigFile;

class TPlintharManagerConfig {
public:
    TPlintharManagerConfig();

    void LoadConfig();
    void SaveConfig() const;

    // "<common app data>/Brevasko/Plinthar/Manager"
    static std::string ConfigFolder();
    // What start-up sets ManagerConfigFile to:
    // "<common app data>/Brevasko/Plinthar/Manager/PlintharMangerConfig.xml".
    static std::string DefaultConfigFile();

    // IP with its scheme fitted to Protocol:
    //   "127.0.0.1", "HTTPS"        => "https://127.0.0.1"
    //   "https://host", "HTTP"      => "http://host"
    //   "HTTP://host", "HTTPS"      => "https://host"
    //   "httpbin.lan", "HTTPS"      => "https://httpbin.lan"  (a host, not a scheme)
    //   "host", "FTP"               => "host"
    std::string EndPoint() const;

    const std::string& IP() const { return FIP; }
    void SetIP(const std::string& AValue) { FIP = AValue; }
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t AValue) { FPort = AValue; }
    const std::string& Protocol() const { return FProtocol; }
    void SetProtocol(const std::string& AValue) { FProtocol = AValue; }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(const std::string& AValue) { FUserName = AValue; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& AValue) { FPassword = AValue; }
    int LogLevel() const { return FLogLevel; }
    void SetLogLevel(int AValue) { FLogLevel = AValue; }
    bool QueryServiceOnStartup() const { return FQueryServiceOnStartup; }
    void SetQueryServiceOnStartup(bool AValue) { FQueryServiceOnStartup = AValue; }

private:
    std::string FIP;
    uint16_t FPort;
    std::string FProtocol;
    std::string FUserName;
    std::string FPassword;  // plain text in memory; encrypted in the file
    int FLogLevel;
    bool FQueryServiceOnStartup;
};

#pragma once
// TPlintharServiceConfig: the writer service's settings (REST endpoint,
// TLS files, credentials, log level, event sources) in its three forms: the
// object (password in clear), the JSON object of GET and PUT "CONFIG", and the
// service's XML configuration file. The password is encrypted in both
// outside forms (core/CryptoAPI.h), and only when there is a user name.
//
// JSON form, members in this order:
//   {"configFile":"","ip":"127.0.0.1","port":4200,"protocol":"HTTP","logLevel":4,
//    "rootCertFile":"","keyFile":"","certFile":"","userName":"","password":"",
//    "eventSources":[{"channelName":"Application","eventSourceName":"Demo"}]}
// Configuration file (the file does not hold ConfigFile):
//   <?xml version="1.0" encoding="utf-8"?>
//   <WinPlintharSvcConfig>
//     <SvcConfig IP="127.0.0.1" Port="4200" Protocol="HTTP" RootCertFile="" KeyFile=""
//                CertFile="" UserName="" Password="" LogLevel="4">
//       <EventSources>
//         <EventSource ChannelName="Application" EventSourceName="Demo" />
//       </EventSources>
//     </SvcConfig>
//   </WinPlintharSvcConfig>
//
// A value: copies are deep, the source list and the password included. It
// holds no lock; whoever shares one between threads serialises the access.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>
#include <pugixml.hpp>

#include "core/EventSource.h"
#include "core/JsonText.h"

class TPlintharServiceConfig {
public:
    static constexpr const char* DefaultIP = "127.0.0.1";
    static constexpr uint16_t DefaultPort = 4200;
    // What a configuration file's "Port" that is no number reads as.
    static constexpr uint16_t FilePortFallback = 6200;
    static constexpr const char* DefaultProtocol = "HTTP";
    static constexpr int32_t DefaultLogLevel = 4;  // LOG_INFO
    // The most event sources the service runs: each is a thread with four descriptors.
    static constexpr int MaxEventSources = 1000;

    // Every field at its default; ConfigFile := AFileName.
    explicit TPlintharServiceConfig(std::string AFileName = {});

    const std::string& ConfigFile() const { return FConfigFile; }
    void SetConfigFile(std::string AValue) { FConfigFile = std::move(AValue); }
    const std::string& IP() const { return FIP; }
    void SetIP(std::string AValue) { FIP = std::move(AValue); }
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t AValue) { FPort = AValue; }
    // "HTTP" or "HTTPS"; users compare it upper-cased.
    const std::string& Protocol() const { return FProtocol; }
    void SetProtocol(std::string AValue) { FProtocol = std::move(AValue); }
    const std::string& RootCertFile() const { return FRootCertFile; }
    void SetRootCertFile(std::string AValue) { FRootCertFile = std::move(AValue); }
    const std::string& KeyFile() const { return FKeyFile; }
    void SetKeyFile(std::string AValue) { FKeyFile = std::move(AValue); }
    const std::string& CertFile() const { return FCertificateFile; }
    void SetCertFile(std::string AValue) { FCertificateFile = std::move(AValue); }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string AValue) { FUserName = std::move(AValue); }
    // In clear text; encrypted only in the JSON form and the file.
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string AValue) { FPassword = std::move(AValue); }
    // 0 LOG_NONE .. 5 LOG_DEBUG, not range-checked here.
    int32_t LogLevel() const { return FLogLevel; }
    void SetLogLevel(int32_t AValue) { FLogLevel = AValue; }
    TEventSourceList& SourceList() { return FSourceList; }
    const TEventSourceList& SourceList() const { return FSourceList; }
    void SetSourceList(TEventSourceList AValue) { FSourceList = std::move(AValue); }
    // The first writer key ("Application/Demo", exact) that two event sources share; the
    // service cannot start with such a list, as each key names one writer.
    std::optional<std::string> DuplicateWriterKey() const;
    // Raises when the service could not run these event sources: more than
    // MaxEventSources of them (each is a writer thread with its own descriptors), or a
    // channel or source name that cannot be one key of the registration path
    // ...\Eventlog\<channel>\<source>: blank, or holding "\" or a control character; a
    // channel name that cannot name its store file <channel>.jsonl ("." or "..", holding
    // "/", longer than plat::kMaxChannelNameBytes); or one source name (in any case) in
    // two channels, as a source is opened by its name and writes to one channel.
    //   "Back\slash" => Exception "Event source name Back\slash cannot name a registry key: ..."
    //   Application/Dup, System/Dup => Exception "Event source name Dup is configured in the
    //   channels Application and System; ..."
    void CheckEventSources() const;
    // Raises when protocol HTTPS ("https" in any case) comes with a blank user name: such an
    // endpoint lets a request with an empty user name and password through, so TLS would
    // guard nothing and the console, which sends no credentials without a user name, would
    // be refused.
    //   {"protocol":"HTTPS","userName":" "} => Exception "Protocol HTTPS needs a user name: ..."
    void CheckCredentials() const;

    nlohmann::ordered_json ToJSONObject() const;
    // Reads the members that are present (through their text); "port" or
    // "logLevel" text that is no integer gives 4200 or 4; a "password" that is
    // blank or does not decrypt keeps the current one. The source list is
    // replaced by "eventSources" (emptied when it is missing); a value there
    // that is no array, or an element that is no object, raises EInvalidCast
    // "Invalid class typecast" and keeps what was read before it.
    void FromJSONObject(const nlohmann::ordered_json& AValue);

    std::string AsJsonString() const;
    // The text must hold one JSON object; text that is not JSON, or a value of
    // another kind, raises and changes nothing. Only the members read are built; ACharge is
    // told what they cost.
    void SetAsJsonString(std::string_view AValue, const TParsedSizeCharge& ACharge = {});

    pugi::xml_document ToXMLDocument() const;
    // Reads the root's "SvcConfig" element, whatever the root's name; without
    // one nothing changes. "Port" text that is no integer gives 6200; a
    // "Password" that does not decrypt gives an empty password; the sources are
    // replaced by the children of "EventSources".
    void FromXMLDocument(const pugi::xml_document& ADocument);

    void SaveToStream(std::ostream& AStream) const;
    void LoadFromStream(std::istream& AStream);

    // Both use ConfigFile when it is not blank, else AConfigFile. Saving makes
    // missing folders and replaces the file in one rename, so a failed write
    // keeps the old file; it raises "Invalid Config File Name" without any path;
    // loading raises "Config File <path> does not exist" for a missing file and
    // the XML reader's error for one that does not parse, changing nothing.
    void SaveToConfigFile(const std::string& AConfigFile) const;
    void LoadFromConfigFile(const std::string& AConfigFile);

    // "<common application data>/Brevasko/Plinthar/Svc" and the file
    // "PlintharSvcConfig.xml" in it; they only build text.
    static std::string DefaultConfigDir();
    static std::string DefaultConfigFile();

    // Defaults (empty ConfigFile) read from AValue as by SetAsJsonString.
    static TPlintharServiceConfig GetFromJsonString(std::string_view AValue);

private:
    std::string FilePath(const std::string& AConfigFile) const;
    std::string EncryptedPassword() const;

    std::string FConfigFile;
    std::string FIP = DefaultIP;
    uint16_t FPort = DefaultPort;
    std::string FProtocol = DefaultProtocol;
    std::string FRootCertFile;
    std::string FKeyFile;
    std::string FCertificateFile;
    std::string FUserName;
    std::string FPassword;
    int32_t FLogLevel = DefaultLogLevel;
    TEventSourceList FSourceList;
};

#include "core/PlintharServiceConfig.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <system_error>

#include "core/BlankText.h"
#include "core/CryptoAPI.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/JsonText.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"
#include "platform/EventLog.h"
#include "platform/TextBytes.h"

namespace {

// Port text as both forms read it: a 32-bit integer whose low 16 bits are
// kept ("70000" => 4464); text that is no integer gives AFallback.
uint16_t PortFromText(std::string_view AText, uint16_t AFallback) {
    return static_cast<uint16_t>(TUtilities::StrToIntDef(AText, AFallback));
}

// A name as an error message can show it: "A\0B" => "A\x00B".
std::string Visible(const std::string& AName) {
    std::string text;
    for (const char c : AName) {
        if (plat::IsControlCharacter(c))
            text += Format("\\x%.2x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
            text += c;
    }
    return text;
}

// A name as the registry compares it: ASCII letters upper-cased.
std::string FoldedName(const std::string& AName) { return plat::AsciiUpperCase(AName); }

}  // namespace

TPlintharServiceConfig::TPlintharServiceConfig(std::string AFileName) : FConfigFile(std::move(AFileName)) {}

// The password as both outside forms carry it: cipher text when there is a
// user name, else empty text. A failed encryption leaves the text empty.
std::string TPlintharServiceConfig::EncryptedPassword() const {
    std::string cipher;
    if (!IsBlank(FUserName)) TCryptoAPI::aesEncryptString(FPassword, cipher);
    return cipher;
}

std::optional<std::string> TPlintharServiceConfig::DuplicateWriterKey() const {
    std::set<std::string> keys;
    for (int i = 0; i < FSourceList.Count(); ++i) {
        std::string key = FSourceList[i].WriterKey();
        if (!keys.insert(key).second) return key;
    }
    return std::nullopt;
}

void TPlintharServiceConfig::CheckEventSources() const {
    if (FSourceList.Count() > MaxEventSources) {
        throw Exception(Format("%d event sources are configured; the service runs at most %d", FSourceList.Count(),
                               MaxEventSources));
    }
    const auto check = [](const char* AWhat, const std::string& AName) {
        // C1, the line separators and the bidirectional controls too: these names reach the log.
        const bool control = plat::HoldsControlCharacter(AName);
        if (IsBlank(AName) || control || AName.find('\\') != std::string::npos) {
            throw Exception(
                Format("%s %s cannot name a registry key: it may not be blank or hold \"\\\" or control "
                       "characters",
                       std::string(AWhat), Visible(AName)));
        }
    };
    // A source is opened by its name alone and finds its channel in the registry, so one
    // name (in any case, as the registry compares) in two channels would write both
    // sources' records into whichever channel the registry lists first.
    std::map<std::string, const TEventSource*> byName;
    for (int i = 0; i < FSourceList.Count(); ++i) {
        const TEventSource& source = FSourceList[i];
        check("Channel name", source.ChannelName());
        check("Event source name", source.EventSourceName());
        if (const std::string why = plat::EventLogChannelNameError(source.ChannelName()); !why.empty()) {
            throw Exception(
                Format("Channel name %s cannot name its event-log store: %s", Visible(source.ChannelName()), why));
        }
        const auto [other, fresh] = byName.emplace(FoldedName(source.EventSourceName()), &source);
        // The same writer key twice is DuplicateWriterKey's to report.
        if (!fresh && other->second->WriterKey() != source.WriterKey()) {
            throw Exception(
                Format("Event source name %s is configured in the channels %s and %s; a source name "
                       "writes to one channel only",
                       source.EventSourceName(), other->second->ChannelName(), source.ChannelName()));
        }
    }
}

void TPlintharServiceConfig::CheckCredentials() const {
    if (plat::EqualsNoCase(FProtocol, "HTTPS") && IsBlank(FUserName))
        throw Exception(
            "Protocol HTTPS needs a user name: without one, a request with an empty user name and password "
            "passes");
}

nlohmann::ordered_json TPlintharServiceConfig::ToJSONObject() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["configFile"] = FConfigFile;
    object["ip"] = FIP;
    object["port"] = FPort;
    object["protocol"] = FProtocol;
    object["logLevel"] = FLogLevel;
    object["rootCertFile"] = FRootCertFile;
    object["keyFile"] = FKeyFile;
    object["certFile"] = FCertificateFile;
    object["userName"] = FUserName;
    object["password"] = EncryptedPassword();
    object["eventSources"] = FSourceList.ToJsonArray();
    return object;
}

void TPlintharServiceConfig::FromJSONObject(const nlohmann::ordered_json& AValue) {
    const nlohmann::ordered_json& object = JsonAsObject(AValue);
    if (auto text = JsonMemberText(object, "configFile")) FConfigFile = *text;
    if (auto text = JsonMemberText(object, "ip")) FIP = *text;
    if (auto text = JsonMemberText(object, "port")) FPort = PortFromText(*text, DefaultPort);
    if (auto text = JsonMemberText(object, "protocol")) FProtocol = *text;
    if (auto text = JsonMemberText(object, "logLevel")) FLogLevel = TUtilities::StrToIntDef(*text, DefaultLogLevel);
    if (auto text = JsonMemberText(object, "rootCertFile")) FRootCertFile = *text;
    if (auto text = JsonMemberText(object, "keyFile")) FKeyFile = *text;
    if (auto text = JsonMemberText(object, "certFile")) FCertificateFile = *text;
    if (auto text = JsonMemberText(object, "userName")) FUserName = *text;
    // Straight into the field: a text that does not decrypt keeps the password.
    if (auto text = JsonMemberText(object, "password"); text && !IsBlank(*text)) {
        TCryptoAPI::aesDecryptString(*text, FPassword);
    }
    FSourceList.Clear();
    if (const nlohmann::ordered_json* sources = JsonMember(object, "eventSources")) {
        FSourceList.FromJsonArray(JsonAsArray(*sources));
    }
}

std::string TPlintharServiceConfig::AsJsonString() const { return WriteJsonText(ToJSONObject()); }

namespace {

// What FromJSONObject reads of a configuration's JSON form.
const TJsonMemberShape kConfigMembers[] = {{"configFile"},
                                           {"ip"},
                                           {"port"},
                                           {"protocol"},
                                           {"logLevel"},
                                           {"rootCertFile"},
                                           {"keyFile"},
                                           {"certFile"},
                                           {"userName"},
                                           {"password"},
                                           {"eventSources", &TEventSourceList::JsonShape()}};
const TJsonShape kConfigShape{kConfigMembers};

}  // namespace

void TPlintharServiceConfig::SetAsJsonString(std::string_view AValue, const TParsedSizeCharge& ACharge) {
    FromJSONObject(JsonAsObject(ParseJsonText(AValue, kConfigShape, ACharge)));
}

TPlintharServiceConfig TPlintharServiceConfig::GetFromJsonString(std::string_view AValue) {
    TPlintharServiceConfig config;
    config.SetAsJsonString(AValue);
    return config;
}

pugi::xml_document TPlintharServiceConfig::ToXMLDocument() const {
    pugi::xml_document document;
    pugi::xml_node settings = NewXmlDocument(document, "WinPlintharSvcConfig").append_child("SvcConfig");
    AddXmlAttribute(settings, "IP", FIP);
    AddXmlAttribute(settings, "Port", int64_t{FPort});
    AddXmlAttribute(settings, "Protocol", FProtocol);
    AddXmlAttribute(settings, "RootCertFile", FRootCertFile);
    AddXmlAttribute(settings, "KeyFile", FKeyFile);
    AddXmlAttribute(settings, "CertFile", FCertificateFile);
    AddXmlAttribute(settings, "UserName", FUserName);
    // Saved encrypted, but read back as UTF-8 text.
    if (!IsBlank(FUserName)) CheckUtf8Value("Password", FPassword);
    AddXmlAttribute(settings, "Password", EncryptedPassword());
    AddXmlAttribute(settings, "LogLevel", int64_t{FLogLevel});
    pugi::xml_node sources = settings.append_child("EventSources");
    for (int i = 0; i < FSourceList.Count(); ++i) {
        pugi::xml_node source = sources.append_child("EventSource");
        AddXmlAttribute(source, "ChannelName", FSourceList[i].ChannelName());
        AddXmlAttribute(source, "EventSourceName", FSourceList[i].EventSourceName());
    }
    return document;
}

void TPlintharServiceConfig::FromXMLDocument(const pugi::xml_document& ADocument) {
    const pugi::xml_node settings = ADocument.document_element().child("SvcConfig");
    if (!settings) return;
    if (auto text = XmlAttributeText(settings, "IP")) FIP = *text;
    if (auto text = XmlAttributeText(settings, "Port")) FPort = PortFromText(*text, FilePortFallback);
    if (auto text = XmlAttributeText(settings, "Protocol")) FProtocol = *text;
    if (auto text = XmlAttributeText(settings, "RootCertFile")) FRootCertFile = *text;
    if (auto text = XmlAttributeText(settings, "KeyFile")) FKeyFile = *text;
    if (auto text = XmlAttributeText(settings, "CertFile")) FCertificateFile = *text;
    if (auto text = XmlAttributeText(settings, "UserName")) FUserName = *text;
    if (auto text = XmlAttributeText(settings, "Password")) FPassword = TCryptoAPI::aesDecryptedOrEmpty(*text);
    if (auto text = XmlAttributeText(settings, "LogLevel")) FLogLevel = TUtilities::StrToIntDef(*text, DefaultLogLevel);

    FSourceList.Clear();
    // Every child of "EventSources" is a source, whatever its name.
    for (const pugi::xml_node node : settings.child("EventSources").children()) {
        TEventSource source;
        if (auto text = XmlAttributeText(node, "ChannelName")) source.SetChannelName(*text);
        if (auto text = XmlAttributeText(node, "EventSourceName")) source.SetEventSourceName(*text);
        FSourceList.Add(std::move(source));
    }
}

void TPlintharServiceConfig::SaveToStream(std::ostream& AStream) const { SaveXmlToStream(ToXMLDocument(), AStream); }

void TPlintharServiceConfig::LoadFromStream(std::istream& AStream) {
    pugi::xml_document document;
    LoadXmlFromStream(document, AStream);
    FromXMLDocument(document);
}

// A configuration that carries its own file name always uses it.
std::string TPlintharServiceConfig::FilePath(const std::string& AConfigFile) const {
    return IsBlank(FConfigFile) ? AConfigFile : FConfigFile;
}

void TPlintharServiceConfig::SaveToConfigFile(const std::string& AConfigFile) const {
    const std::string path = FilePath(AConfigFile);
    if (IsBlank(path)) throw Exception("Invalid Config File Name");
    // A folder that cannot be made shows as the file that cannot be created.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);

    // One rename: a write that fails half way leaves the service its old
    // configuration instead of a truncated file it cannot start from.
    ReplaceXmlFile([this](pugi::xml_document& ADocument) { ADocument = ToXMLDocument(); }, path);
}

void TPlintharServiceConfig::LoadFromConfigFile(const std::string& AConfigFile) {
    const std::string path = FilePath(AConfigFile);
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) {
        throw Exception(Format("Config File %s does not exist", path));
    }
    pugi::xml_document document;
    LoadXmlFromFile(document, path);
    FromXMLDocument(document);
}

std::string TPlintharServiceConfig::DefaultConfigDir() {
    return TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/Svc";
}

std::string TPlintharServiceConfig::DefaultConfigFile() { return DefaultConfigDir() + "/PlintharSvcConfig.xml"; }

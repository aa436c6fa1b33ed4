#include "manager/PlintharManagerConfig.h"

#include <pugixml.hpp>

#include "core/BlankText.h"
#include "core/CryptoAPI.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"
#include "platform/TextBytes.h"

std::string ManagerConfigFile;

namespace {

constexpr uint16_t DefaultPort = 7200;
constexpr int DefaultLogLevel = 4;

bool StartsWithScheme(const std::string& AUpperAddress, std::string_view AScheme) {
    return AUpperAddress.starts_with(AScheme) && AUpperAddress.compare(AScheme.size(), 3, "://") == 0;
}

// " true " => true, "T" => true, "1" => true, "yes" => false.
bool BooleanFromText(std::string_view AText) {
    const std::string upper = plat::AsciiUpperCase(TrimBlanks(AText));
    return upper == "TRUE" || upper == "T" || upper == "1";
}

}  // namespace

TPlintharManagerConfig::TPlintharManagerConfig()
    : FIP("127.0.0.1"),
      FPort(DefaultPort),
      FProtocol("HTTP"),
      FLogLevel(DefaultLogLevel),
      FQueryServiceOnStartup(false) {}

void TPlintharManagerConfig::LoadConfig() {
    pugi::xml_document document;
    LoadXmlFromFile(document, ManagerConfigFile);
    // Found by its own name; the document element's name is not checked.
    const pugi::xml_node settings = document.document_element().child("Simulator");
    if (!settings) return;
    if (auto text = XmlAttributeText(settings, "IP")) FIP = *text;
    if (auto text = XmlAttributeText(settings, "Port"))
        FPort = static_cast<uint16_t>(TUtilities::StrToIntDef(*text, 0));  // the low 16 bits
    if (auto text = XmlAttributeText(settings, "Protocol")) FProtocol = *text;
    if (auto text = XmlAttributeText(settings, "UserName")) FUserName = *text;
    if (auto text = XmlAttributeText(settings, "Password")) FPassword = TCryptoAPI::aesDecryptedOrEmpty(*text);
    if (auto text = XmlAttributeText(settings, "LogLevel")) FLogLevel = TUtilities::StrToIntDef(*text, DefaultLogLevel);
    if (auto text = XmlAttributeText(settings, "QueryOnStartUp")) FQueryServiceOnStartup = BooleanFromText(*text);
}

void TPlintharManagerConfig::SaveConfig() const {
    pugi::xml_document document;
    pugi::xml_node settings = NewXmlDocument(document, "SimManagerConfig").append_child("Simulator");
    AddXmlAttribute(settings, "IP", FIP);
    AddXmlAttribute(settings, "Port", int64_t{FPort});
    AddXmlAttribute(settings, "Protocol", FProtocol);
    AddXmlAttribute(settings, "UserName", FUserName);
    // Only ever the cipher text; a failed encryption leaves the attribute empty.
    std::string cipher;
    if (!IsBlank(FPassword)) {
        CheckUtf8Value("Password", FPassword);  // it reads back as UTF-8 text
        TCryptoAPI::aesEncryptString(FPassword, cipher);
    }
    AddXmlAttribute(settings, "Password", cipher);
    AddXmlAttribute(settings, "LogLevel", int64_t{FLogLevel});
    AddXmlAttribute(settings, "QueryOnStartUp", FQueryServiceOnStartup ? "1" : "0");
    // One rename: a write that fails half way keeps the console's old settings.
    ReplaceXmlFile(document, ManagerConfigFile);
}

std::string TPlintharManagerConfig::ConfigFolder() {
    return TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/Manager";
}

std::string TPlintharManagerConfig::DefaultConfigFile() { return ConfigFolder() + "/PlintharMangerConfig.xml"; }

// The scheme is recognised with its "://", so a host whose name begins with
// "http" gets a scheme in front rather than a changed name.
std::string TPlintharManagerConfig::EndPoint() const {
    const std::string protocol = plat::AsciiUpperCase(FProtocol);
    const std::string address = plat::AsciiUpperCase(FIP);
    const bool https = StartsWithScheme(address, "HTTPS");
    const bool http = StartsWithScheme(address, "HTTP");
    if (protocol == "HTTPS") {
        if (https) return FIP;
        if (http) return "https" + FIP.substr(4);
        return "https://" + FIP;
    }
    if (protocol == "HTTP") {
        if (https) return "http" + FIP.substr(5);
        if (http) return FIP;
        return "http://" + FIP;
    }
    return FIP;
}

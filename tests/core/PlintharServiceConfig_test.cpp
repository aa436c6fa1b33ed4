/*
 * Tests the service configuration in three forms: the object with its defaults, copy and validity
 * checks; its JSON text; and its XML configuration file. FullConfig builds a configuration with
 * every field off its default. ExpectSameFields compares two configurations field by field and
 * source by source. FromXml and SvcConfigXml feed XML text through LoadFromStream. ErrorOf turns a
 * thrown Exception into its message so tests can compare exact error text. Password cipher text
 * depends on the AES passphrase that TestPassphrase.h sets up, so Encrypted and the code under
 * test encrypt with the same key.
 */
#include "core/PlintharServiceConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestPassphrase.h"
#include "core/CryptoAPI.h"
#include "core/Exceptions.h"
#include "core/JsonText.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"

namespace {

// Encrypts with the process passphrase so expected cipher text can be built. A failed encryption
// is reported as a test failure, but the text made so far is still returned.
std::string Encrypted(const std::string& APassword) {
    std::string text;
    EXPECT_EQ(TCryptoAPI::aesEncryptString(APassword, text), 0);
    return text;
}

// A configuration with every field away from its default.
TPlintharServiceConfig FullConfig() {
    TPlintharServiceConfig config("/etc/plinthar/svc.xml");
    config.SetIP("0.0.0.0");
    config.SetPort(8443);
    config.SetProtocol("HTTPS");
    config.SetRootCertFile("root.pem");
    config.SetKeyFile("key.pem");
    config.SetCertFile("cert.pem");
    config.SetUserName("operator");
    config.SetPassword("p\xC3\xA4ss \"w/rd\" <&> " + std::string(70, 'x'));  // long: a line break in the cipher text
    config.SetLogLevel(5);
    // The second source has a blank inside the channel and non-ASCII bytes in its name, which
    // exercises escaping in both JSON and XML.
    config.SourceList().Add(TEventSource("Application", "Demo"));
    config.SourceList().Add(TEventSource("Sys tem", "Qu\xC3\xA9 / x"));
    return config;
}

// Compares every field and each source in order. Passing false for AWithConfigFile skips
// ConfigFile where the two objects were given different file names on purpose.
void ExpectSameFields(const TPlintharServiceConfig& AActual, const TPlintharServiceConfig& AExpected,
                      bool AWithConfigFile = true) {
    if (AWithConfigFile) {
        EXPECT_EQ(AActual.ConfigFile(), AExpected.ConfigFile());
    }
    EXPECT_EQ(AActual.IP(), AExpected.IP());
    EXPECT_EQ(AActual.Port(), AExpected.Port());
    EXPECT_EQ(AActual.Protocol(), AExpected.Protocol());
    EXPECT_EQ(AActual.RootCertFile(), AExpected.RootCertFile());
    EXPECT_EQ(AActual.KeyFile(), AExpected.KeyFile());
    EXPECT_EQ(AActual.CertFile(), AExpected.CertFile());
    EXPECT_EQ(AActual.UserName(), AExpected.UserName());
    EXPECT_EQ(AActual.Password(), AExpected.Password());
    EXPECT_EQ(AActual.LogLevel(), AExpected.LogLevel());
    // This is an ASSERT rather than an EXPECT because the loop below indexes both lists, and
    // unequal counts would run past the end of the shorter one.
    ASSERT_EQ(AActual.SourceList().Count(), AExpected.SourceList().Count());
    for (int i = 0; i < AActual.SourceList().Count(); ++i) {
        EXPECT_EQ(AActual.SourceList()[i].ChannelName(), AExpected.SourceList()[i].ChannelName());
        EXPECT_EQ(AActual.SourceList()[i].EventSourceName(), AExpected.SourceList()[i].EventSourceName());
    }
}

// The starting configuration is taken by value, so a load that keeps the fields it did not find
// shows which values it left in place.
TPlintharServiceConfig FromXml(const std::string& AText, TPlintharServiceConfig AConfig = FullConfig()) {
    std::istringstream stream(AText);
    AConfig.LoadFromStream(stream);
    return AConfig;
}

// The root may have any name; the reader finds SvcConfig below whatever root element it meets.
std::string SvcConfigXml(const std::string& AAttributes, const std::string& AChildren = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><AnyRoot><SvcConfig " + AAttributes + ">" + AChildren +
           "</SvcConfig></AnyRoot>";
}

// Returns the message of an Exception, or "no error" when the action returns normally. Other
// exception types pass through and fail the test.
template <class F>
std::string ErrorOf(F AAction) {
    try {
        AAction();
    } catch (const Exception& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

// ---- Object

TEST(ServiceConfig, DefaultsAndTheirJsonText) {
    const TPlintharServiceConfig config;
    EXPECT_EQ(config.ConfigFile(), "");
    EXPECT_EQ(config.IP(), "127.0.0.1");
    EXPECT_EQ(config.Port(), 4200);
    EXPECT_EQ(config.Protocol(), "HTTP");
    EXPECT_EQ(config.LogLevel(), 4);
    EXPECT_EQ(config.SourceList().Count(), 0);
    // JSON keys come in a fixed order with logLevel right after protocol, unlike the XML
    // attributes where LogLevel is last. With no user name the password is an empty string.
    EXPECT_EQ(config.AsJsonString(),
              "{\"configFile\":\"\",\"ip\":\"127.0.0.1\",\"port\":4200,\"protocol\":\"HTTP\",\"logLevel\":4,"
              "\"rootCertFile\":\"\",\"keyFile\":\"\",\"certFile\":\"\",\"userName\":\"\",\"password\":\"\","
              "\"eventSources\":[]}");
    EXPECT_EQ(TPlintharServiceConfig("C:/x.xml").ConfigFile(), "C:/x.xml");
}

TEST(ServiceConfig, CopyIsDeep) {
    const TPlintharServiceConfig original = FullConfig();
    TPlintharServiceConfig copy = original;
    ExpectSameFields(copy, original);
    // Renaming and then clearing the copy's sources must leave the original's two sources intact,
    // so neither the list nor its elements are shared.
    copy.SourceList()[0].SetChannelName("Changed");
    copy.SourceList().Clear();
    EXPECT_EQ(original.SourceList().Count(), 2);
    EXPECT_EQ(original.SourceList()[0].ChannelName(), "Application");
}

TEST(ServiceConfig, DuplicateWriterKeyIsTheFirstKeyTwoSourcesShare) {
    using TSources = std::vector<std::pair<const char*, const char*>>;
    // Each case pairs a source list with the key DuplicateWriterKey must report. Same source in
    // different channels, or differing only in case, is no duplicate. In the last case System/B
    // repeats at index 2 before Application/A repeats at index 3, so System/B is reported.
    const std::pair<TSources, std::optional<std::string>> cases[] = {
        {{}, std::nullopt},
        {{{"Application", "A"}, {"Application", "B"}, {"System", "A"}}, std::nullopt},
        {{{"Application", "A"}, {"application", "A"}, {"Application", "a"}}, std::nullopt},  // case counts
        {{{"Application", "A"}, {"System", "B"}, {"System", "B"}, {"Application", "A"}}, "System/B"},
    };
    for (const auto& [sources, duplicate] : cases) {
        TPlintharServiceConfig config;
        for (const auto& [channel, source] : sources) config.SourceList().Add(TEventSource(channel, source));
        // The list size identifies the failing case in the output.
        EXPECT_EQ(config.DuplicateWriterKey(), duplicate) << sources.size();
    }
}

// Every name must be one key of ...\Eventlog\<channel>\<source>: a backslash would nest
// keys, and a blank name or a control character names none.
TEST(ServiceConfig, CheckEventSourcesRefusesNamesNoRegistryKeyHolds) {
    // Blanks around or inside a name, dots, slashes and non-ASCII bytes are all accepted.
    const std::pair<std::string, std::string> accepted[] = {
        {"Application", "Sim"}, {" Sys tem ", "Qu\xC3\xA9 / x"}, {"a.b", "\xC2\xA0\xE2\x80\x8B"}};
    for (const auto& [channel, name] : accepted) {
        TPlintharServiceConfig config;
        config.SourceList().Add(TEventSource(channel, name));
        EXPECT_NO_THROW(config.CheckEventSources()) << channel << "/" << name;
    }
    // Each refused pair breaks the rule in the channel or in the source. The faults are a
    // backslash, an empty or all-blank name, a control byte, an embedded NUL, a newline, or one of
    // the multi-byte characters listed last. The NUL names are built with an explicit length
    // because a literal would stop at the NUL.
    const std::pair<std::string, std::string> refused[] = {
        {"Application", "Back\\slash"},
        {"Appli\\cation", "Sim"},
        {"Application", ""},
        {"", "Sim"},
        {"Application", " \t "},
        {"Application", "A\x01"},
        {"Application", "A\x7F"},
        {"Application", std::string("A\0B", 3)},
        {std::string("A\0C", 3), "Sim"},
        {"Application", "line\nbreak"},
        // These reach the log: NEL and U+2028 break a viewer's line, U+202E turns what follows.
        {"Application", "A\xC2\x85"},
        {"Application", "A\xE2\x80\xA8"},
        {"Appli\xE2\x80\xAE"
         "cation",
         "Sim"},
        {"Application", "A\xE2\x81\xA6"},
    };
    for (const auto& [channel, name] : refused) {
        TPlintharServiceConfig config;
        // A valid source comes first, so the check must go past the first entry to find the bad
        // one.
        config.SourceList().Add(TEventSource("Application", "Fine"));
        config.SourceList().Add(TEventSource(channel, name));
        const std::string error = ErrorOf([&] { config.CheckEventSources(); });
        EXPECT_NE(error.find("cannot name a registry key"), std::string::npos)
            << channel << "/" << name << ": " << error;
    }
    TPlintharServiceConfig nul;
    nul.SourceList().Add(TEventSource("Application", std::string("A\0B", 3)));
    // The NUL appears escaped as \x00 in the message, with the rule spelled out after the name.
    EXPECT_EQ(ErrorOf([&] { nul.CheckEventSources(); }),
              "Event source name A\\x00B cannot name a registry key: it may not be blank or hold \"\\\" or control "
              "characters");
}

// A channel's records go to <root>/EventLog/<channel>.jsonl: a name that is no file name
// there would leave its messages queued for ever, or send them to another channel.
TEST(ServiceConfig, CheckEventSourcesRefusesChannelsThatCannotNameTheirStore) {
    // 249 bytes plus the six of ".jsonl" make 255, the longest store file name the check allows.
    const std::string longest(249, 'c');
    TPlintharServiceConfig fine;
    fine.SourceList().Add(TEventSource(longest, "Sim"));
    // Three dots is an ordinary file name; only "." and ".." are refused.
    fine.SourceList().Add(TEventSource("...", "Dots"));
    EXPECT_NO_THROW(fine.CheckEventSources());
    const std::pair<std::string, std::string> refused[] = {
        {".", "Channel name . cannot name its event-log store: \".\" and \"..\" name folders, not files"},
        {"..", "Channel name .. cannot name its event-log store: \".\" and \"..\" name folders, not files"},
        {"a/b", "Channel name a/b cannot name its event-log store: it holds \"/\""},
        {longest + "c", "Channel name " + longest +
                            "c cannot name its event-log store: it is 250 bytes long, and "
                            "its store file <channel>.jsonl allows 249 at most"},
    };
    for (const auto& [channel, error] : refused) {
        TPlintharServiceConfig config;
        config.SourceList().Add(TEventSource("Application", "Fine"));
        config.SourceList().Add(TEventSource(channel, "Sim"));
        EXPECT_EQ(ErrorOf([&] { config.CheckEventSources(); }), error);
    }
}

// A source is opened by its name and finds its one channel in the registry (whose names
// ignore case), so one name in two channels would write both sources into one of them.
TEST(ServiceConfig, CheckEventSourcesRefusesOneSourceNameInTwoChannels) {
    using TSources = std::vector<std::pair<const char*, const char*>>;
    // Source names are compared without case but channel names with it. So Dup and DUP clash, and
    // Application and application count as two channels. The message names the source as written
    // in the later entry.
    const std::pair<TSources, std::string> cases[] = {
        {{{"Application", "Dup"}, {"System", "Other"}, {"System", "Dup"}},
         "Event source name Dup is configured in the channels Application and System; a source name writes to one "
         "channel only"},
        {{{"Application", "Dup"}, {"System", "DUP"}},
         "Event source name DUP is configured in the channels Application and System; a source name writes to one "
         "channel only"},
        {{{"Application", "Dup"}, {"application", "Dup"}},
         "Event source name Dup is configured in the channels Application and application; a source name writes to "
         "one channel only"},
        // The same key twice is the duplicate-key check's (the start and PUT /config report it).
        {{{"Application", "Dup"}, {"Application", "Dup"}}, "no error"},
        {{{"Application", "Dup"}, {"Application", "Dup2"}, {"System", "Dup3"}}, "no error"},
    };
    for (const auto& [sources, error] : cases) {
        TPlintharServiceConfig config;
        for (const auto& [channel, source] : sources) config.SourceList().Add(TEventSource(channel, source));
        EXPECT_EQ(ErrorOf([&] { config.CheckEventSources(); }), error);
    }
}

TEST(ServiceConfig, CheckEventSourcesRefusesMoreSourcesThanTheServiceRuns) {
    TPlintharServiceConfig config;
    // Exactly MaxEventSources sources pass. One more puts both counts in the message: 1001 against
    // 1000.
    for (int i = 0; i < TPlintharServiceConfig::MaxEventSources; ++i)
        config.SourceList().Add(TEventSource("Application", "S" + std::to_string(i)));
    EXPECT_NO_THROW(config.CheckEventSources());
    config.SourceList().Add(TEventSource("Application", "OneTooMany"));
    EXPECT_EQ(ErrorOf([&] { config.CheckEventSources(); }),
              "1001 event sources are configured; the service runs at most 1000");
}

// Over HTTPS without a user name the endpoint lets empty credentials through: refused, in any
// case of the protocol and with a name of blanks; plain HTTP needs no user name.
TEST(ServiceConfig, CheckCredentialsRefusesHttpsWithoutAUserName) {
    // Each case gives the protocol, the user name and whether CheckCredentials must throw.
    const struct {
        const char* Protocol;
        const char* UserName;
        bool Refused;
    } cases[] = {
        {"HTTPS", "", true},  // refused
        {"https", " \t", true},
        {"HTTPS", "operator", false},  // passed
        {"HTTP", "", false},
        {"http", "operator", false},
    };
    for (const auto& c : cases) {
        TPlintharServiceConfig config;
        config.SetProtocol(c.Protocol);
        config.SetUserName(c.UserName);
        if (!c.Refused) {
            EXPECT_NO_THROW(config.CheckCredentials()) << c.Protocol << " '" << c.UserName << "'";
            continue;
        }
        try {
            config.CheckCredentials();
            ADD_FAILURE() << c.Protocol << " '" << c.UserName << "' passed";
        } catch (const Exception& e) {
            // rfind at position 0 tests that the message starts with this text and leaves the rest
            // free.
            EXPECT_EQ(std::string(e.what()).rfind("Protocol HTTPS needs a user name", 0), 0u) << e.what();
        }
    }
}

TEST(ServiceConfig, DefaultFolderAndFileOnlyBuildText) {
    // Only the path text is built; nothing is created or read on disk.
    EXPECT_EQ(TPlintharServiceConfig::DefaultConfigDir(), TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/Svc");
    EXPECT_EQ(TPlintharServiceConfig::DefaultConfigFile(),
              TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml");
}

// ---- JSON form

TEST(ServiceConfigJson, FullTextInKeyOrderAndRoundTrip) {
    const TPlintharServiceConfig config = FullConfig();
    // The password is long enough that its cipher text holds a CRLF, so the expected JSON shows
    // how that break is escaped.
    const std::string cipher = Encrypted(config.Password());
    ASSERT_NE(cipher.find("\r\n"), std::string::npos);
    EXPECT_EQ(config.AsJsonString(),
              "{\"configFile\":\"\\/etc\\/plinthar\\/svc.xml\",\"ip\":\"0.0.0.0\",\"port\":8443,\"protocol\":\"HTTPS\","
              "\"logLevel\":5,\"rootCertFile\":\"root.pem\",\"keyFile\":\"key.pem\",\"certFile\":\"cert.pem\","
              "\"userName\":\"operator\",\"password\":" +
                  WriteJsonText(nlohmann::ordered_json(cipher)) +
                  ",\"eventSources\":[{\"channelName\":\"Application\",\"eventSourceName\":\"Demo\"},"
                  "{\"channelName\":\"Sys tem\",\"eventSourceName\":\"Qu\\u00E9 \\/ x\"}]}");

    // GetFromJsonString, which builds a new object, and SetAsJsonString on an existing one must
    // both restore every field, including the decrypted password.
    ExpectSameFields(TPlintharServiceConfig::GetFromJsonString(config.AsJsonString()), config);
    TPlintharServiceConfig other;
    other.SetAsJsonString(config.AsJsonString());
    ExpectSameFields(other, config);
}

TEST(ServiceConfigJson, PasswordTravelsOnlyWithAUserName) {
    struct Case {
        std::string UserName;
        std::string Password;
        bool Encrypted;
    };
    // A user name of only blanks counts as none: the password is then sent and filed as an empty
    // string. With a real user name even an empty password is encrypted.
    for (const Case& c : {Case{"", "secret", false}, Case{" \t\r\n", "secret", false}, Case{"admin", "secret", true},
                          Case{"admin", "", true}}) {
        TPlintharServiceConfig config;
        config.SetUserName(c.UserName);
        config.SetPassword(c.Password);
        const std::string sent = JsonValueText(config.ToJSONObject()["password"]);
        const std::string filed =
            config.ToXMLDocument().child("WinPlintharSvcConfig").child("SvcConfig").attribute("Password").value();
        EXPECT_EQ(sent, c.Encrypted ? Encrypted(c.Password) : "") << c.UserName;
        // The JSON member and the file attribute carry the same cipher text.
        EXPECT_EQ(filed, sent) << c.UserName;
        if (!c.Encrypted) continue;
        EXPECT_FALSE(sent.empty()) << "an empty password has cipher text too";

        TPlintharServiceConfig back;
        // A prior password shows that loading the cipher text overwrites it, even when the
        // decrypted password is empty.
        back.SetPassword("before");
        back.SetAsJsonString(config.AsJsonString());
        EXPECT_EQ(back.Password(), c.Password);
        TPlintharServiceConfig fromFile = FromXml(SvcConfigXml("Password=\"" + filed + "\""));
        EXPECT_EQ(fromFile.Password(), c.Password);
    }
}

TEST(ServiceConfigJson, MissingMembersKeepTheirFieldsButTheSourcesAreReplaced) {
    TPlintharServiceConfig config = FullConfig();
    // An empty object leaves every scalar field as it was but empties the source list, because the
    // list is replaced, not merged.
    config.SetAsJsonString("{}");
    TPlintharServiceConfig expected = FullConfig();
    expected.SourceList().Clear();
    ExpectSameFields(config, expected);

    config = FullConfig();
    // A source without eventSourceName gets an empty name rather than an error.
    config.SetAsJsonString("{\"eventSources\":[{\"channelName\":\"Security\"}]}");
    ASSERT_EQ(config.SourceList().Count(), 1);
    EXPECT_EQ(config.SourceList()[0].ChannelName(), "Security");
    EXPECT_EQ(config.SourceList()[0].EventSourceName(), "");
}

TEST(ServiceConfigJson, ValuesAreTakenThroughTheirText) {
    struct Case {
        std::string Member;
        uint16_t Port;
        int32_t LogLevel;
    };
    // Values are read through their text, and text that does not read gives the defaults 4200 and
    // 4, not FullConfig's 8443 and 5. So 70000 wraps to 70000 - 65536 = 4464 and -1 to 65535.
    // "$10" reads as hexadecimal 16 and "0x3" as 3. 2.0 gives 2, but 4.5, true and null give
    // defaults. A leading blank reads for the port, but a trailing one fails for the log level.
    // 4294967296 gives 4200 rather than wrapping.
    for (const Case& c :
         {Case{"\"port\":\"abc\",\"logLevel\":\"x\"", 4200, 4}, Case{"\"port\":70000,\"logLevel\":\"5\"", 4464, 5},
          Case{"\"port\":\"8080\",\"logLevel\":2.0", 8080, 2}, Case{"\"port\":-1,\"logLevel\":-7", 65535, -7},
          Case{"\"port\":\"$10\",\"logLevel\":\"0x3\"", 16, 3}, Case{"\"port\":4.5,\"logLevel\":true", 4200, 4},
          Case{"\"port\":\" 81\",\"logLevel\":\"1 \"", 81, 4},
          Case{"\"port\":4294967296,\"logLevel\":null", 4200, 4}}) {
        TPlintharServiceConfig config = FullConfig();
        config.SetAsJsonString("{" + c.Member + "}");
        EXPECT_EQ(config.Port(), c.Port) << c.Member;
        EXPECT_EQ(config.LogLevel(), c.LogLevel) << c.Member;
    }
    TPlintharServiceConfig config;
    // Non-string values for text fields become their JSON text, so 1E2 becomes 100.
    config.SetAsJsonString("{\"ip\":10,\"protocol\":true,\"userName\":null,\"keyFile\":1E2}");
    EXPECT_EQ(config.IP(), "10");
    EXPECT_EQ(config.Protocol(), "true");
    EXPECT_EQ(config.UserName(), "null");
    EXPECT_EQ(config.KeyFile(), "100");
}

TEST(ServiceConfigJson, PasswordThatIsBlankOrDoesNotDecryptKeepsTheCurrentOne) {
    std::string foreign;
    // Cipher text made under a different passphrase must fail to decrypt under the process
    // passphrase.
    ASSERT_EQ(detail::AesEncryptString(
                  std::span(reinterpret_cast<const unsigned char*>("another-passphrase-of-38-bytes-exactly"), 38),
                  "intruder", foreign),
              0);
    // Absent, empty, blank, text that is no cipher text, and cipher text from another passphrase:
    // in JSON each one keeps the current password.
    for (const std::string& members :
         {std::string("{}"), std::string("{\"password\":\"\"}"), std::string("{\"password\":\" \\r\\n \"}"),
          std::string("{\"password\":\"QUJD\"}"), "{\"password\":" + WriteJsonText(foreign) + "}"}) {
        TPlintharServiceConfig config;
        config.SetPassword("current");
        config.SetAsJsonString(members);
        EXPECT_EQ(config.Password(), "current") << members;
    }
    // The same texts in the file give an empty password.
    for (const std::string& text : {std::string(""), std::string("QUJD"), foreign}) {
        EXPECT_EQ(FromXml(SvcConfigXml("Password=\"" + text + "\"")).Password(), "") << text;
    }
}

TEST(ServiceConfigJson, WrongKindsRaiseInvalidCast) {
    // Not an array: the list stays empty, the fields before it keep their values.
    TPlintharServiceConfig config = FullConfig();
    // The ip member is applied before eventSources fails, so a wrong member kind leaves a
    // half-applied load.
    EXPECT_EQ(ErrorOf([&] { config.SetAsJsonString("{\"ip\":\"1.2.3.4\",\"eventSources\":{}}"); }),
              "Invalid class typecast");
    EXPECT_EQ(config.IP(), "1.2.3.4");
    EXPECT_EQ(config.SourceList().Count(), 0);

    // An element that is no object: the sources before it stay.
    config = FullConfig();
    // The source before the bad element is kept, and the empty object after it is never reached.
    EXPECT_THROW(config.SetAsJsonString("{\"eventSources\":[{\"channelName\":\"A\"},7,{}]}"), EInvalidCast);
    ASSERT_EQ(config.SourceList().Count(), 1);
    EXPECT_EQ(config.SourceList()[0].ChannelName(), "A");

    // Text that is not one JSON object changes nothing at all.
    for (const std::string& text : {std::string("[]"), std::string("\"text\""), std::string("{\"ip\":"),
                                    std::string("not json"), std::string("")}) {
        TPlintharServiceConfig unchanged = FullConfig();
        const std::string before = unchanged.AsJsonString();
        EXPECT_THROW(unchanged.SetAsJsonString(text), Exception) << text;
        EXPECT_EQ(unchanged.AsJsonString(), before) << text;
        EXPECT_THROW(TPlintharServiceConfig::GetFromJsonString(text), Exception) << text;
    }
    // An array at the top level gives the same message as a wrong member kind.
    EXPECT_EQ(ErrorOf([] { TPlintharServiceConfig::GetFromJsonString("[1]"); }), "Invalid class typecast");
}

// ---- Configuration file

TEST(ServiceConfigFile, EveryAttributeInOrderAndEmptyOnesToo) {
    // A source with an empty name shows that empty attributes are still written.
    TPlintharServiceConfig config;
    config.SourceList().Add(TEventSource("Application", ""));
    const pugi::xml_document document = config.ToXMLDocument();
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "WinPlintharSvcConfig");
    // The root element carries no attributes, not even the file name.
    EXPECT_FALSE(root.first_attribute());
    const pugi::xml_node settings = root.first_child();
    EXPECT_STREQ(settings.name(), "SvcConfig");
    std::string names;
    for (const pugi::xml_attribute attribute : settings.attributes()) {
        names += std::string(attribute.name()) + "=" + attribute.value() + ";";
    }
    // Attributes come in a fixed order with LogLevel last, and empty values are written too.
    EXPECT_EQ(names,
              "IP=127.0.0.1;Port=4200;Protocol=HTTP;RootCertFile=;KeyFile=;CertFile=;UserName=;Password=;"
              "LogLevel=4;");
    const pugi::xml_node source = settings.child("EventSources").first_child();
    EXPECT_STREQ(source.name(), "EventSource");
    EXPECT_STREQ(source.first_attribute().name(), "ChannelName");
    EXPECT_STREQ(source.first_attribute().value(), "Application");
    EXPECT_STREQ(source.last_attribute().name(), "EventSourceName");
    EXPECT_STREQ(source.last_attribute().value(), "");

    // The stream starts with other bytes, yet the saved text must begin at position 0 with the XML
    // declaration.
    std::stringstream stream("old bytes that are longer than nothing");
    config.SaveToStream(stream);
    EXPECT_EQ(stream.str().rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << stream.str();
}

TEST(ServiceConfigFile, ReaderQuirks) {
    // Unlike the JSON path, a port that does not read gives 6200 here, while 70000 again wraps to
    // 4464.
    EXPECT_EQ(FromXml(SvcConfigXml("Port=\"abc\"")).Port(), 6200);
    EXPECT_EQ(FromXml(SvcConfigXml("Port=\"70000\"")).Port(), 4464);
    EXPECT_EQ(FromXml(SvcConfigXml("Port=\"\"")).Port(), 6200);
    EXPECT_EQ(FromXml(SvcConfigXml("LogLevel=\"high\"")).LogLevel(), 4);

    // Missing attributes keep their fields; the sources are replaced.
    TPlintharServiceConfig expected = FullConfig();
    expected.SourceList().Clear();
    expected.SetIP("10.0.0.1");
    // Only IP is given, so every other field keeps FullConfig's value and the sources become an
    // empty list.
    ExpectSameFields(FromXml(SvcConfigXml("IP=\"10.0.0.1\"")), expected);

    // Without "SvcConfig" nothing changes, not even the sources.
    ExpectSameFields(FromXml("<WinPlintharSvcConfig><Other IP=\"1.1.1.1\"/></WinPlintharSvcConfig>"), FullConfig());

    // Every child of "EventSources" is a source, whatever its name and attributes.
    const TPlintharServiceConfig sources = FromXml(SvcConfigXml(
        "",
        "<EventSources><EventSource ChannelName=\"A\" EventSourceName=\"a\"/><Anything EventSourceName=\"b\"/>"
        "<X/></EventSources>"));
    // All three children count whatever their names, and missing attributes give empty names.
    ASSERT_EQ(sources.SourceList().Count(), 3);
    EXPECT_EQ(sources.SourceList()[0].ChannelName(), "A");
    EXPECT_EQ(sources.SourceList()[0].EventSourceName(), "a");
    EXPECT_EQ(sources.SourceList()[1].ChannelName(), "");
    EXPECT_EQ(sources.SourceList()[1].EventSourceName(), "b");
    EXPECT_EQ(sources.SourceList()[2].EventSourceName(), "");
}

TEST(ServiceConfigFile, SavesWhereItsOwnNameSaysAndMakesTheFolders) {
    const std::string folder = MakeTestFolder("plinthar-cfg");
    const std::string own = folder + "/own/deeper/PlintharSvcConfig.xml";
    const std::string argument = folder + "/argument.xml";

    TPlintharServiceConfig config = FullConfig();
    config.SetConfigFile(own);
    // The object's own ConfigFile wins over the argument. The file and its folders appear at the
    // object's path, and the argument path stays absent.
    config.SaveToConfigFile(argument);
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_FALSE(std::filesystem::exists(argument));

    TPlintharServiceConfig loaded(own);
    // Loading also goes by the object's own name, so the missing argument file raises no error.
    loaded.LoadFromConfigFile(argument);
    ExpectSameFields(loaded, config);

    // With a blank own name the argument counts; the file holds no ConfigFile.
    config.SetConfigFile(" ");
    // A blank own name counts as none, so the argument path is used.
    config.SaveToConfigFile(argument);
    TPlintharServiceConfig fromArgument;
    fromArgument.LoadFromConfigFile(argument);
    EXPECT_EQ(fromArgument.ConfigFile(), "");
    ExpectSameFields(fromArgument, config, false);
    std::ifstream file(argument);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("svc.xml"), std::string::npos);
}

TEST(ServiceConfigFile, Errors) {
    const std::string folder = MakeTestFolder("plinthar-cfg");
    TPlintharServiceConfig config;
    // Blank names are refused on save before any file work. On load, an empty name reaches the
    // existence check, hence the double space in its message. A folder also counts as not
    // existing.
    EXPECT_EQ(ErrorOf([&] { config.SaveToConfigFile(""); }), "Invalid Config File Name");
    EXPECT_EQ(ErrorOf([&] { config.SaveToConfigFile(" \t"); }), "Invalid Config File Name");
    EXPECT_EQ(ErrorOf([&] { config.LoadFromConfigFile(""); }), "Config File  does not exist");
    EXPECT_EQ(ErrorOf([&] { config.LoadFromConfigFile(folder + "/missing.xml"); }),
              "Config File " + folder + "/missing.xml does not exist");
    EXPECT_EQ(ErrorOf([&] { config.LoadFromConfigFile(folder); }), "Config File " + folder + " does not exist");

    // The unclosed elements make the parse fail.
    std::ofstream(folder + "/broken.xml") << "<WinPlintharSvcConfig><SvcConfig IP=\"9.9.9.9\">";
    TPlintharServiceConfig unchanged = FullConfig();
    unchanged.SetConfigFile("");
    const TPlintharServiceConfig before = unchanged;
    EXPECT_THROW(unchanged.LoadFromConfigFile(folder + "/broken.xml"), EXmlParseError);
    // The failed load leaves every field as it was, including IP.
    ExpectSameFields(unchanged, before);

    std::ofstream(folder + "/plain") << "a file where a folder should be";
    // A regular file where a folder must be created makes the save throw EFileStreamError.
    EXPECT_THROW(config.SaveToConfigFile(folder + "/plain/PlintharSvcConfig.xml"), EFileStreamError);
}

// A file whose values do not read as they stand is refused, naming the file, the line and
// the column, rather than read as other text: "Audit&#0;Secret" would have been the
// channel Audit, and "&app;" a channel of that very name.
TEST(ServiceConfigFile, FilesWhoseValuesDoNotReadAsWrittenAreRefused) {
    const std::string file = MakeTestFolder("plinthar-cfg") + "/PlintharSvcConfig.xml";
    // Each case pairs file text with the expected position and reason. Two are character
    // references to code 0 in an attribute. One is an entity declared in a DOCTYPE, refused
    // although its expansion would be valid text.
    const std::pair<std::string, std::string> cases[] = {
        {SvcConfigXml("",
                      "\n<EventSources><EventSource ChannelName=\"Audit&#0;Secret\" EventSourceName=\"S\"/>"
                      "</EventSources>"),
         "line 2, column 50: xmlParseCharRef: invalid xmlChar value 0"},
        {SvcConfigXml("UserName=\"admin&#x0;-disabled\""),
         "line 1, column 79: xmlParseCharRef: invalid xmlChar value 0"},
        {"<!DOCTYPE WinPlintharSvcConfig [<!ENTITY app \"Application\">]>\n" +
             SvcConfigXml("",
                          "<EventSources><EventSource ChannelName=\"&app;\" EventSourceName=\"S\"/></EventSources>"),
         "line 1, column 33: Entity app is declared in the DOCTYPE; a document that declares entities is not read"},
    };
    for (const auto& [text, message] : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        TPlintharServiceConfig config = FullConfig();
        config.SetConfigFile("");
        EXPECT_EQ(ErrorOf([&] { config.LoadFromConfigFile(file); }),
                  "XML parse error in \"" + file + "\" at " + message);
        // ConfigFile was cleared before the load, so only the other fields are compared with
        // FullConfig.
        ExpectSameFields(config, FullConfig(), false);
    }
}

TEST(ServiceConfigFile, AWriteThatFailsHalfWayKeepsTheOldFile) {
    const std::string file = MakeTestFolder("plinthar-cfg") + "/PlintharSvcConfig.xml";
    TPlintharServiceConfig old = FullConfig();
    old.SetConfigFile(file);
    // An empty argument saves to the object's own ConfigFile.
    old.SaveToConfigFile("");
    TPlintharServiceConfig bigger = old;
    // A hundred more sources make the new file larger than the 2048-byte limit set below, so its
    // write cannot complete.
    for (int i = 0; i < 100; ++i) bigger.SourceList().Add(TEventSource("Application", "Source" + std::to_string(i)));

    // A file-size limit makes the write fail part way, as a full disk would;
    // in a forked child ("fast": it shares this test's folder), so the limit
    // stays there.
    const auto limitFileSize = [] {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process, so the save can throw.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child exits 0 only if the save threw EFileStreamError; a save that returned normally
    // exits with 1.
    EXPECT_EXIT(
        {
            limitFileSize();
            try {
                bigger.SaveToConfigFile("");
            } catch (const EFileStreamError&) {
                std::exit(0);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");

    // Back in the parent, without the limit, the file must still hold the old configuration.
    TPlintharServiceConfig loaded(file);
    loaded.LoadFromConfigFile("");
    ExpectSameFields(loaded, old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the unfinished file is removed";
}

// The file is the service's only memory of its configuration: what it saves must read
// back as the very same configuration, however awkward the texts.
TEST(ServiceConfigFile, EveryTextItSavesReadsBackTheSame) {
    const std::string file = MakeTestFolder("plinthar-cfg") + "/PlintharSvcConfig.xml";
    // Tabs, line breaks, control bytes, XML special characters, surrounding blanks and multi-byte
    // UTF-8 up to four bytes each: every text field, password included, must survive a save and
    // load.
    const std::string awkward[] = {
        "tab\there, line\nbreak\r\n",
        "\x01\x1F\x7F control",
        "<&\"'> quoted",
        "  blanks around  ",
        "\xEF\xBF\xBD \xF4\x8F\xBF\xBF caf\xC3\xA9 \xF0\x9F\x98\x80",
    };
    for (const std::string& text : awkward) {
        TPlintharServiceConfig config(file);
        config.SetIP(text);
        config.SetProtocol(text);
        config.SetRootCertFile(text);
        config.SetKeyFile(text);
        config.SetCertFile(text);
        config.SetUserName(text);
        config.SetPassword(text);
        config.SourceList().Add(TEventSource(text, text));
        // The empty argument saves to the path given to the constructor; the load below reads the
        // same path.
        config.SaveToConfigFile("");
        TPlintharServiceConfig loaded(file);
        loaded.LoadFromConfigFile("");
        ExpectSameFields(loaded, config);
    }
}

// A value the file could not carry back ("A\0B" would be saved as "A", U+FFFE or an
// over-long value would not load at all) fails the save and leaves the old file.
TEST(ServiceConfigFile, ValuesTheFileCannotCarryFailTheSaveAndKeepTheOldFile) {
    const std::string file = MakeTestFolder("plinthar-cfg") + "/PlintharSvcConfig.xml";
    TPlintharServiceConfig old = FullConfig();
    old.SetConfigFile(file);
    old.SaveToConfigFile("");

    using TChange = std::function<void(TPlintharServiceConfig&)>;
    // Each case pairs one change the file cannot carry with the part of the message that names the
    // field and the fault.
    const std::pair<TChange, std::string> cases[] = {
        {[](auto& c) { c.SourceList().Add(TEventSource("Application", std::string("A\0B", 3))); },
         "EventSourceName holds U+0000"},
        {[](auto& c) { c.SourceList().Add(TEventSource(std::string("A\0C", 3), "Sim")); }, "ChannelName holds U+0000"},
        {[](auto& c) { c.SetUserName("\xEF\xBF\xBE"); }, "UserName holds U+FFFE"},
        // Saved encrypted, but it would read back with U+FFFD for each byte.
        {[](auto& c) { c.SetPassword("\xED\xA0\x80"); }, "Password holds byte 0xED, which is not UTF-8"},
        {[](auto& c) { c.SetPassword("pass\xFF"); }, "Password holds byte 0xFF, which is not UTF-8"},
        {[](auto& c) { c.SetPassword(std::string("\xC0\x80", 2)); }, "Password holds byte 0xC0, which is not UTF-8"},
        {[](auto& c) { c.SetCertFile(std::string(11 * 1024 * 1024, 'c')); }, "CertFile is 11534336 bytes long"},
    };
    for (const auto& [change, message] : cases) {
        TPlintharServiceConfig config = old;
        change(config);
        const std::string error = ErrorOf([&] { config.SaveToConfigFile(""); });
        // The message starts with the target path and then gives the reason.
        EXPECT_EQ(error.rfind("Cannot create file \"" + file + "\". " + message, 0), 0u) << error;
        TPlintharServiceConfig loaded(file);
        loaded.LoadFromConfigFile("");
        // The old file is still in place and loads unchanged.
        ExpectSameFields(loaded, old);
    }
}

/*
 * Tests for the manager's settings file: how it is saved, loaded and turned into the service
 * endpoint. The fixture points the global ManagerConfigFile at a fresh folder for each test and
 * puts the old path back afterwards, so saves never touch the real file. Hand-written Simulator
 * elements show how LoadConfig reads attribute text: fallbacks for unreadable numbers, which flag
 * texts count as true, and what happens when an attribute or element is missing. Save tests check
 * the exact output, the password encrypted with the passphrase file's key, and that a refused or
 * failed save leaves the old file untouched.
 */
#include "manager/PlintharManagerConfig.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ManagerTestSupport.h"
#include "core/CryptoAPI.h"
#include "core/Passphrase.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"

namespace {

// Binary mode keeps the bytes as written, so the whole file can be compared exactly before and
// after a save.
std::string ReadAll(const std::string& AFile) {
    std::ifstream file(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The settings file of each test lives in a folder of its own.
class ManagerConfig : public ::testing::Test {
protected:
    // ManagerConfigFile is global state read by both LoadConfig and SaveConfig, so it is swapped
    // here and restored in TearDown to keep later tests off this folder.
    void SetUp() override {
        FFolder = manager_test::MakeTestFolder("plinthar-manager-config");
        FPrevious = ManagerConfigFile;
        ManagerConfigFile = FFolder + "/PlintharMangerConfig.xml";
    }
    void TearDown() override { ManagerConfigFile = FPrevious; }

    // Overwrites the whole file with a Simulator element carrying just the given attributes, so
    // each case tests them alone.
    static void WriteSettings(const std::string& AAttributes) {
        std::ofstream(ManagerConfigFile) << "<SimManagerConfig><Simulator " << AAttributes << "/></SimManagerConfig>";
    }
    // A fresh object for each load, so any attribute the file lacks shows the constructor's
    // default, not a value left by an earlier case.
    static TPlintharManagerConfig Loaded() {
        TPlintharManagerConfig config;
        config.LoadConfig();
        return config;
    }
    // The attribute's text in the file as saved.
    static std::string SavedAttribute(const char* AName) {
        pugi::xml_document document;
        LoadXmlFromFile(document, ManagerConfigFile);
        // The value_or text lets a test tell an absent attribute apart from one saved as empty
        // text.
        return XmlAttributeText(document.document_element().child("Simulator"), AName).value_or("<missing>");
    }

    std::string FFolder;
    std::string FPrevious;
};

// The values of a default-constructed config; they also hold after a load that finds no attributes
// or fails.
void ExpectDefaults(const TPlintharManagerConfig& AConfig) {
    EXPECT_EQ(AConfig.IP(), "127.0.0.1");
    EXPECT_EQ(AConfig.Port(), 7200);
    EXPECT_EQ(AConfig.Protocol(), "HTTP");
    EXPECT_EQ(AConfig.UserName(), "");
    EXPECT_EQ(AConfig.Password(), "");
    EXPECT_EQ(AConfig.LogLevel(), 4);
    EXPECT_FALSE(AConfig.QueryServiceOnStartup());
}

TEST_F(ManagerConfig, TheFileLivesUnderTheCommonApplicationDataFolder) {
    // The folder is derived from the common application data folder, and the file name is joined
    // to it.
    EXPECT_EQ(TPlintharManagerConfig::ConfigFolder(), TUtilities::CommonAppDataDir() + "/Brevasko/Plinthar/Manager");
    EXPECT_EQ(TPlintharManagerConfig::DefaultConfigFile(),
              TPlintharManagerConfig::ConfigFolder() + "/PlintharMangerConfig.xml");
    ExpectDefaults(TPlintharManagerConfig());
}

TEST_F(ManagerConfig, SavesEveryAttributeInOrderAndReadsThemBack) {
    TPlintharManagerConfig config;
    config.SetIP("svc01.example.lan");
    config.SetPort(7443);
    config.SetProtocol("HTTPS");
    config.SetUserName("operator");
    config.SetPassword(" s3cret pass ");
    config.SetLogLevel(5);
    config.SetQueryServiceOnStartup(true);
    config.SaveConfig();

    const std::string text = ReadAll(ManagerConfigFile);
    // The cipher text cannot be known in advance, so it is read from the saved file and put into
    // the expected text.
    const std::string cipher = SavedAttribute("Password");
    // The save writes a fixed layout: an XML declaration, two-space indent, attributes in this
    // order and the flag as 1 or 0.
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SimManagerConfig>\n  <Simulator IP=\"svc01.example.lan\" "
              "Port=\"7443\" Protocol=\"HTTPS\" UserName=\"operator\" Password=\"" +
                  cipher + "\" LogLevel=\"5\" QueryOnStartUp=\"1\" />\n</SimManagerConfig>\n");
    // Checks that no part of the password appears in the clear anywhere in the file.
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the password is never written in the clear";

    const TPlintharManagerConfig loaded = Loaded();
    EXPECT_EQ(loaded.IP(), "svc01.example.lan");
    EXPECT_EQ(loaded.Port(), 7443);
    EXPECT_EQ(loaded.Protocol(), "HTTPS");
    EXPECT_EQ(loaded.UserName(), "operator");
    // Leading and trailing blanks survive the round trip because a non-blank password is encrypted
    // exactly as typed.
    EXPECT_EQ(loaded.Password(), " s3cret pass ") << "encrypted as typed, blanks and all";
    EXPECT_EQ(loaded.LogLevel(), 5);
    EXPECT_TRUE(loaded.QueryServiceOnStartup());

    config.SetQueryServiceOnStartup(false);
    // The save does no range checks: -1 and an empty protocol are written exactly as set.
    config.SetLogLevel(-1);
    config.SetProtocol("");
    config.SaveConfig();
    EXPECT_EQ(SavedAttribute("QueryOnStartUp"), "0");
    EXPECT_EQ(SavedAttribute("LogLevel"), "-1");
    EXPECT_EQ(SavedAttribute("Protocol"), "");
}

TEST_F(ManagerConfig, ThePasswordIsTheServicesCipherUnderThePassphraseFile) {
    TPlintharManagerConfig config;
    config.SetPassword("Tr0ub4dor&3");
    config.SaveConfig();

    // Anyone holding the same passphrase file reads it, as the service does.
    TAesPassphrase passphrase{};
    // The key comes from the file named by the environment variable, the same file the service
    // reads; 0 means it loaded.
    ASSERT_EQ(LoadAesPassphrase(std::getenv("PLINTHAR_PASSPHRASE_FILE"), passphrase), 0);
    std::string plain;
    ASSERT_EQ(detail::AesDecryptString(passphrase, SavedAttribute("Password"), plain), 0);
    EXPECT_EQ(plain, "Tr0ub4dor&3");

    // A password made under another passphrase, or no cipher text at all,
    // reads as empty.
    TAesPassphrase other{};
    // Any key that differs from the passphrase file's will do; filling it with one byte value is
    // enough.
    other.fill('x');
    std::string foreign;
    ASSERT_EQ(detail::AesEncryptString(other, "Tr0ub4dor&3", foreign), 0);
    // Three stored forms, none of them decryptable: cipher text made with another key, text that
    // is not cipher text, and an empty attribute. Each loads as an empty password and none raises
    // an error.
    for (const std::string& stored : {foreign, std::string("not cipher text"), std::string()}) {
        WriteSettings("Password=\"" + stored + "\"");
        EXPECT_EQ(Loaded().Password(), "") << stored;
    }

    // A password of only whitespace is saved as empty text, unlike a password that merely has
    // blanks around other characters.
    for (const char* blank : {"", "   ", "\t\r\n"}) {
        config.SetPassword(blank);
        config.SaveConfig();
        EXPECT_EQ(SavedAttribute("Password"), "") << "a blank password is stored as empty text";
    }
}

// The password reads back as UTF-8 text: bytes that are not UTF-8 would come back as
// U+FFFD, so the save refuses them before anything is written, as it refuses them in
// every other field.
TEST_F(ManagerConfig, APasswordThatIsNotUtf8IsRefusedAndTheOldFileKept) {
    TPlintharManagerConfig config;
    config.SetPassword("old");
    config.SaveConfig();
    // The file as it was before the refused saves, to show afterwards that none of them changed
    // it.
    const std::string old = ReadAll(ManagerConfigFile);
    // An encoded surrogate, a stray 0xFF and an overlong two-byte NUL are all invalid UTF-8. Each
    // error message names the byte where the sequence first goes wrong.
    const std::pair<std::string, std::string> cases[] = {
        {"\xED\xA0\x80", "Password holds byte 0xED, which is not UTF-8"},
        {"pass\xFF", "Password holds byte 0xFF, which is not UTF-8"},
        {std::string("\xC0\x80", 2), "Password holds byte 0xC0, which is not UTF-8"},
    };
    for (const auto& [password, message] : cases) {
        config.SetPassword(password);
        try {
            config.SaveConfig();
            // This is reached only if the save did not throw.
            ADD_FAILURE() << message;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        // The refusal comes before any write, so the file is byte for byte the old one.
        EXPECT_EQ(ReadAll(ManagerConfigFile), old);
    }
}

// The fallbacks differ by field: unreadable Port text becomes 0, while unreadable LogLevel text
// keeps the default 4.
TEST_F(ManagerConfig, ReadsAttributeTextsAsNumbersAndFlags) {
    struct {
        const char* Attributes;
        uint16_t Port;
        int LogLevel;
        bool Query;
    } const cases[] = {
        {"Port=\"abc\" LogLevel=\"abc\" QueryOnStartUp=\"yes\"", 0, 4, false},
        {"Port=\"70000\" LogLevel=\" 2\" QueryOnStartUp=\" true \"", 4464, 2, true},
        {"Port=\"$1C20\" LogLevel=\"0x5\" QueryOnStartUp=\"T\"", 7200, 5, true},
        {"Port=\"\" LogLevel=\"\" QueryOnStartUp=\"t\"", 0, 4, true},
        {"Port=\"-1\" LogLevel=\"9\" QueryOnStartUp=\"1\"", 65535, 9, true},
        {"Port=\"8080 \" LogLevel=\"3\" QueryOnStartUp=\"0\"", 0, 3, false},
        {"QueryOnStartUp=\"TRUE\"", 7200, 4, true},
        {"QueryOnStartUp=\"False\"", 7200, 4, false},
    };
    for (const auto& c : cases) {
        WriteSettings(c.Attributes);
        const TPlintharManagerConfig config = Loaded();
        EXPECT_EQ(config.Port(), c.Port) << c.Attributes;
        EXPECT_EQ(config.LogLevel(), c.LogLevel) << c.Attributes;
        EXPECT_EQ(config.QueryServiceOnStartup(), c.Query) << c.Attributes;
    }
}

TEST_F(ManagerConfig, MissingAttributesAndAMissingSettingsElementKeepTheDefaults) {
    WriteSettings("");
    ExpectDefaults(Loaded());
    // Without a Simulator child the load finds no attributes and everything keeps its default,
    // with no error raised.
    std::ofstream(ManagerConfigFile) << "<Other><Elsewhere IP=\"10.1.1.1\"/></Other>";
    ExpectDefaults(Loaded());
    // The document element's name is not looked at.
    std::ofstream(ManagerConfigFile) << "<Other><Simulator IP=\"10.1.1.1\" UserName=\"\"/></Other>";
    // Only the Simulator child is looked for, whatever the root element is called. An empty
    // UserName attribute still reads as empty.
    EXPECT_EQ(Loaded().IP(), "10.1.1.1");
}

TEST_F(ManagerConfig, AMissingOrBrokenFileRaisesTheXmlLayersError) {
    TPlintharManagerConfig config;
    try {
        config.LoadConfig();
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        // The message gives the full path and the system's reason for the failed open.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + ManagerConfigFile + "\". No such file or directory");
    }
    std::ofstream(ManagerConfigFile) << "IP=10.1.1.1";
    // Text that is not XML raises the XML parse error.
    EXPECT_THROW(config.LoadConfig(), EXmlParseError);
    // The failed load leaves the object with its defaults; no fields are half-filled.
    ExpectDefaults(config);
}

TEST_F(ManagerConfig, ASaveThatFailsRaisesAndKeepsTheOldFile) {
    TPlintharManagerConfig config;
    config.SetIP("10.0.0.5");
    config.SaveConfig();
    const std::string old = ReadAll(ManagerConfigFile);

    // A file-size limit makes the write fail part way, as a full disk would;
    // in a forked child, so that the limit stays there.
    config.SetUserName(std::string(4096, 'u'));
    // SIGXFSZ is ignored so that writing past the limit returns an error instead of killing the
    // process. The 1024-byte limit is well below the 4096-character user name, so the write is
    // sure to fail part way.
    const auto limitFileSize = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    // The fast style runs the statement in a forked child that shares this process's state,
    // including config. The limit stays in that child.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            limitFileSize();
            try {
                config.SaveConfig();
            } catch (const EFileStreamError&) {
                // The child exits with 0 only when the save raised the file stream error; any
                // other outcome exits with 1 and fails the check.
                std::_Exit(0);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    // The failed save in the child left the old file unchanged on disk.
    EXPECT_EQ(ReadAll(ManagerConfigFile), old);
    // Exactly one entry in the folder means the failed save left no partial or extra file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder), std::filesystem::directory_iterator()), 1);

    // The folder removed: the file cannot be made.
    std::filesystem::remove_all(FFolder);
    try {
        // With the folder deleted, the save cannot create the file and raises the file stream
        // error instead of making the folder.
        config.SaveConfig();
        ADD_FAILURE();
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + ManagerConfigFile + "\". No such file or directory");
    }
}

TEST(ManagerConfigEndPoint, FitsTheSchemeToTheProtocol) {
    struct {
        const char* IP;
        const char* Protocol;
        const char* EndPoint;
    } const cases[] = {
        {"127.0.0.1", "HTTPS", "https://127.0.0.1"},
        {"127.0.0.1", "HTTP", "http://127.0.0.1"},
        {"127.0.0.1", "https", "https://127.0.0.1"},
        {"https://svc.lan", "HTTPS", "https://svc.lan"},
        {"https://svc.lan", "HTTP", "http://svc.lan"},
        {"http://svc.lan", "HTTPS", "https://svc.lan"},
        {"http://svc.lan", "Http", "http://svc.lan"},
        {"HTTP://svc.lan", "HTTP", "HTTP://svc.lan"},
        {"HTTP://svc.lan", "HTTPS", "https://svc.lan"},
        {"HTTPS://svc.lan", "HTTP", "http://svc.lan"},
        {"HtTpS://svc.lan", "HTTPS", "HtTpS://svc.lan"},
        // A host whose name begins with "http" is a host, not a scheme.
        {"httpbin.lan", "HTTPS", "https://httpbin.lan"},
        {"httpsgate.lan", "HTTP", "http://httpsgate.lan"},
        {"127.0.0.1", "FTP", "127.0.0.1"},
        {"https://svc.lan", "", "https://svc.lan"},
        {"", "HTTP", "http://"},
    };
    for (const auto& c : cases) {
        TPlintharManagerConfig config;
        config.SetIP(c.IP);
        config.SetProtocol(c.Protocol);
        EXPECT_EQ(config.EndPoint(), c.EndPoint) << c.IP << " " << c.Protocol;
    }
}

}  // namespace

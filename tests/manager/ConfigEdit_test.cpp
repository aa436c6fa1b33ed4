/*
 * Drives the config-edit dialog through its named controls against a config file in a folder of
 * its own for each test. SetUp points the global ManagerConfigFile into that folder and TearDown
 * puts the old path back, so every dialog built in a test reads and writes only there. Save writes
 * a known config through TPlintharManagerConfig and Loaded reads the file back, so tests can
 * compare what the dialog shows or saves with a real file. Tests set FBoxes' confirm answer and
 * read back the boxes the dialog showed.
 */
#include "manager/ConfigEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogTestSupport.h"
#include "ManagerTestSupport.h"
#include "core/XmlFile.h"
#include "manager/PlintharManagerConfig.h"

namespace {

using manager_test::Control;
using manager_test::PressKey;
using manager_test::StillOpen;

class ConfigEdit : public ::testing::Test {
protected:
    // ManagerConfigFile is a global shared by every test, so its value is kept before it is
    // replaced and restored in TearDown.
    void SetUp() override {
        FFolder = manager_test::MakeTestFolder("plinthar-config-edit");
        FPrevious = ManagerConfigFile;
        ManagerConfigFile = FFolder + "/PlintharMangerConfig.xml";
    }
    void TearDown() override { ManagerConfigFile = FPrevious; }

    // Port, password and the startup-query flag are fixed; only the IP, protocol, user name and
    // log level vary between cases. The config goes to whatever path ManagerConfigFile holds at
    // the moment of the call.
    static void Save(const std::string& AIP, const std::string& AProtocol, const std::string& AUserName,
                     int ALogLevel) {
        TPlintharManagerConfig config;
        config.SetIP(AIP);
        config.SetPort(7443);
        config.SetProtocol(AProtocol);
        config.SetUserName(AUserName);
        config.SetPassword("p4ss word");
        config.SetLogLevel(ALogLevel);
        config.SetQueryServiceOnStartup(true);
        config.SaveConfig();
    }
    // Reads the file at ManagerConfigFile as it stands when called, so it sees what a dialog has
    // just saved.
    static TPlintharManagerConfig Loaded() {
        TPlintharManagerConfig config;
        config.LoadConfig();
        return config;
    }
    // Both credential edits must share one state; a mismatch fails the test, while the caller
    // still gets a single value to check.
    static bool CredentialsEnabled(TfmConfigEdit& ADialog) {
        const bool user = Control<QLineEdit>(ADialog, "ebUserName")->isEnabled();
        EXPECT_EQ(Control<QLineEdit>(ADialog, "ebPassword")->isEnabled(), user);
        return user;
    }

    std::string FFolder;
    std::string FPrevious;
    // Held for the whole test, so every box a dialog in it shows is answered and recorded here.
    manager_test::TAnsweredBoxes FBoxes;
};

// With no file, every control stays unset: no combo item chosen (-1), port 0, empty IP, unchecked
// box. No protocol is chosen, so the credentials stay disabled.
TEST_F(ConfigEdit, AMissingFileShowsTheWarningAndEmptyControls) {
    TfmConfigEdit dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Sim Manager Config Edit");
    auto* file = Control<QLineEdit>(dialog, "ebConfigFile");
    EXPECT_EQ(file->text().toStdString(), ManagerConfigFile);
    EXPECT_TRUE(file->isReadOnly());
    EXPECT_TRUE(Control<QLabel>(dialog, "lbFileWarning")->isVisible());
    EXPECT_EQ(Control<QLabel>(dialog, "lbFileWarning")->text(), "Config File Does Not Exist");
    EXPECT_EQ(Control<QComboBox>(dialog, "cbLogLevel")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>(dialog, "cbProtocol")->currentIndex(), -1);
    EXPECT_EQ(Control<QSpinBox>(dialog, "neEndPointPort")->value(), 0);
    EXPECT_TRUE(Control<QLineEdit>(dialog, "ebEndPointIP")->text().isEmpty());
    EXPECT_FALSE(Control<QCheckBox>(dialog, "ckbQuerySvcOnStartup")->isChecked());
    EXPECT_FALSE(CredentialsEnabled(dialog));
}

// The expected indexes show the combo contents: "HTTP" is index 0 and "HTTPS" index 1, matched
// regardless of case, so "https" gives 1 and "FTP" gives -1. A log level in the list is its own
// index (5 gives 5), while 9 and -1 give -1. The password shows masked, one asterisk per
// character: 9 for "p4ss word".
TEST_F(ConfigEdit, ShowsTheFileWithCredentialsOnlyForHttps) {
    struct {
        const char* Protocol;
        int LogLevel;
        int ProtocolIndex;
        int LogLevelIndex;
        bool Credentials;
    } const cases[] = {
        {"https", 5, 1, 5, true},
        {"HTTP", 0, 0, 0, false},
        {"FTP", 9, -1, -1, false},
        {"HTTPS", -1, 1, -1, true},
    };
    for (const auto& c : cases) {
        // Every pass overwrites the same file before building a new dialog, so each dialog reads
        // only its own case.
        Save("svc01.example.lan", c.Protocol, "operator", c.LogLevel);
        TfmConfigEdit dialog;
        dialog.show();
        EXPECT_FALSE(Control<QLabel>(dialog, "lbFileWarning")->isVisible());
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebEndPointIP")->text(), "svc01.example.lan");
        EXPECT_EQ(Control<QSpinBox>(dialog, "neEndPointPort")->value(), 7443);
        EXPECT_EQ(Control<QComboBox>(dialog, "cbProtocol")->currentIndex(), c.ProtocolIndex) << c.Protocol;
        EXPECT_EQ(Control<QComboBox>(dialog, "cbLogLevel")->currentIndex(), c.LogLevelIndex) << c.Protocol;
        EXPECT_TRUE(Control<QCheckBox>(dialog, "ckbQuerySvcOnStartup")->isChecked());
        EXPECT_EQ(CredentialsEnabled(dialog), c.Credentials) << c.Protocol;
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebUserName")->text(), c.Credentials ? "operator" : "") << c.Protocol;
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebPassword")->text(), c.Credentials ? "p4ss word" : "") << c.Protocol;
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebPassword")->displayText(), c.Credentials ? "*********" : "")
            << c.Protocol;
    }
}

// Index 1 enables the credentials and index 0 disables them. Disabling keeps the typed text; it is
// dropped only when saving.
TEST_F(ConfigEdit, ChangingTheProtocolSwitchesTheCredentialsAndKeepsTheirText) {
    TfmConfigEdit dialog;
    auto* protocol = Control<QComboBox>(dialog, "cbProtocol");
    protocol->setCurrentIndex(1);
    EXPECT_TRUE(CredentialsEnabled(dialog));
    Control<QLineEdit>(dialog, "ebUserName")->setText("operator");
    protocol->setCurrentIndex(0);
    EXPECT_FALSE(CredentialsEnabled(dialog));
    EXPECT_EQ(Control<QLineEdit>(dialog, "ebUserName")->text(), "operator");
}

TEST_F(ConfigEdit, YesSavesTheControlsAndNoKeepsTheDialogOpen) {
    TfmConfigEdit dialog;
    Control<QLineEdit>(dialog, "ebEndPointIP")->setText("  10.0.0.5 \t");
    Control<QSpinBox>(dialog, "neEndPointPort")->setValue(7201);
    Control<QComboBox>(dialog, "cbProtocol")->setCurrentIndex(1);
    Control<QLineEdit>(dialog, "ebUserName")->setText(" operator ");
    Control<QLineEdit>(dialog, "ebPassword")->setText(" p4ss ");

    // Answering no writes no file and leaves the controls as they were.
    FBoxes.SetConfirmAnswer(false);
    EXPECT_EQ(PressKey(dialog, "ebEndPointIP", Qt::Key_Return), StillOpen);
    EXPECT_FALSE(std::filesystem::exists(ManagerConfigFile));
    EXPECT_EQ(Control<QLineEdit>(dialog, "ebEndPointIP")->text(), "  10.0.0.5 \t");

    FBoxes.SetConfirmAnswer(true);
    EXPECT_EQ(PressKey(dialog, "ebEndPointIP", Qt::Key_Return), QDialog::Accepted);
    // One confirmation for each Return press, both asking about the same file.
    ASSERT_EQ(FBoxes.Boxes().size(), 2u);
    for (const auto& box : FBoxes.Boxes()) {
        EXPECT_EQ(box.Kind, TMessageBoxKind::mbConfirmation);
        EXPECT_EQ(box.Text, "Save config to file " + ManagerConfigFile + "?");
    }
    EXPECT_FALSE(Control<QLabel>(dialog, "lbFileWarning")->isVisible());

    const TPlintharManagerConfig saved = Loaded();
    EXPECT_EQ(saved.IP(), "10.0.0.5");
    EXPECT_EQ(saved.Port(), 7201);
    EXPECT_EQ(saved.Protocol(), "HTTPS");
    EXPECT_EQ(saved.UserName(), " operator ") << "credentials are kept as typed";
    EXPECT_EQ(saved.Password(), " p4ss ");
    EXPECT_EQ(saved.LogLevel(), -1) << "no level chosen";
    EXPECT_FALSE(saved.QueryServiceOnStartup());
}

// Both HTTP (index 0) and no protocol (-1) save empty credentials, although the edits still hold
// the loaded text. An unchosen protocol saves as an empty string, and the loaded log level 4 is
// written back unchanged.
TEST_F(ConfigEdit, OnlyHttpsKeepsCredentials) {
    for (int protocol : {0, -1}) {
        Save("svc01.example.lan", "HTTPS", "operator", 4);
        TfmConfigEdit dialog;
        Control<QComboBox>(dialog, "cbProtocol")->setCurrentIndex(protocol);
        EXPECT_EQ(Control<QLineEdit>(dialog, "ebUserName")->text(), "operator") << "the edits keep their text";
        EXPECT_EQ(PressKey(dialog, "cbProtocol", Qt::Key_Return), QDialog::Accepted);
        const TPlintharManagerConfig saved = Loaded();
        EXPECT_EQ(saved.Protocol(), protocol == 0 ? "HTTP" : "");
        EXPECT_EQ(saved.UserName(), "");
        EXPECT_EQ(saved.Password(), "");
        EXPECT_EQ(saved.LogLevel(), 4);
    }
}

// The folder is removed after the dialog shows, so the save cannot create the file. Box 0 is the
// confirmation and box 1 the error. The dialog stays open, and the warning stays visible because
// the file still does not exist.
TEST_F(ConfigEdit, ASaveThatFailsShowsTheErrorAndKeepsTheDialogOpen) {
    TfmConfigEdit dialog;
    dialog.show();
    std::filesystem::remove_all(FFolder);
    QTest::mouseClick(Control<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(FBoxes.Boxes().size(), 2u);
    EXPECT_EQ(FBoxes.Boxes()[1].Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(FBoxes.Boxes()[1].Text, "Cannot create file \"" + ManagerConfigFile + "\". No such file or directory");
    EXPECT_TRUE(Control<QLabel>(dialog, "lbFileWarning")->isVisible());
}

// A file that is not XML makes the constructor throw, so no dialog is ever built.
TEST_F(ConfigEdit, AFileThatIsNoXmlKeepsTheDialogFromOpening) {
    std::ofstream(ManagerConfigFile) << "IP=10.0.0.5";
    EXPECT_THROW(TfmConfigEdit dialog, EXmlParseError);
}

// Escape rejects at once: no confirmation is asked and no file is written.
TEST_F(ConfigEdit, EscClosesWithoutSaving) {
    TfmConfigEdit dialog;
    Control<QLineEdit>(dialog, "ebEndPointIP")->setText("10.0.0.5");
    EXPECT_EQ(PressKey(dialog, "ebEndPointIP", Qt::Key_Escape), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(ManagerConfigFile));
    EXPECT_TRUE(FBoxes.Boxes().empty());
}

}  // namespace

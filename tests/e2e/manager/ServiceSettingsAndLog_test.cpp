// The service-configuration editor and the log viewer driven offscreen against the real
// service program: what the operator enters reaches the service, which reconfigures, and
// the service's own log shows up in the viewer.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DialogTestSupport.h"
#include "core/JsonText.h"
#include "core/PlintharServiceConfig.h"
#include "manager/EndpointClient.h"
#include "manager/LogViewer.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/PlintharSvcConfigEdit.h"
#include "support/ServiceProcess.h"
#include "support/TempFolder.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// A folder of this process, removed at its end.
const fs::path& ConsoleRoot() {
    static const fs::path folder = testsupport::MakeTestFolder("plinthar-console-e2e");
    return folder;
}

// Every box is answered here: confirmations with Yes, and the texts kept.
class TBoxes {
public:
    TBoxes() {
        TMessageBoxes::SetResponder([this](TMessageBoxKind AKind, const std::string& AText) {
            Texts.push_back(AText);
            Kinds.push_back(AKind);
            return true;
        });
    }
    ~TBoxes() { TMessageBoxes::SetResponder({}); }
    std::vector<std::string> Texts;
    std::vector<TMessageBoxKind> Kinds;
};

class ConsoleAgainstService : public ::testing::Test {
protected:
    // The console's machine root and passphrase file, for the whole process (the cipher
    // reads its passphrase once); each service gets a copy of that passphrase file.
    static void SetUpTestSuite() {
        ::setenv("PLINTHAR_ROOT", ConsoleRoot().c_str(), 1);
        if (std::getenv("PLINTHAR_PASSPHRASE_FILE") == nullptr) {
            const std::string passphrase = (ConsoleRoot() / "passphrase").string();
            std::ofstream(passphrase, std::ios::binary) << "plinthar-e2e-console-passphrase-012345";
            ::setenv("PLINTHAR_PASSPHRASE_FILE", passphrase.c_str(), 1);
        }
        ManagerConfigFile = TPlintharManagerConfig::DefaultConfigFile();
        fs::create_directories(fs::path(ManagerConfigFile).parent_path());
    }

    // Starts the service with AConfig as its configuration file.
    void StartService(TPlintharServiceConfig AConfig) {
        const fs::path passphrase = fs::path(Service.Root()) / "ProgramData/Brevasko/Plinthar/passphrase";
        fs::create_directories(passphrase.parent_path());
        fs::copy_file(std::getenv("PLINTHAR_PASSPHRASE_FILE"), passphrase, fs::copy_options::overwrite_existing);
        AConfig.SetIP("127.0.0.1");
        AConfig.SetPort(Port);
        AConfig.SetLogLevel(5);
        AConfig.SaveToConfigFile(Service.ConfigFile());
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.LogText();
    }

    // The console's settings: the service on 127.0.0.1:Port.
    void WriteConsoleSettings(const std::string& AUserName = "", const std::string& APassword = "") {
        TPlintharManagerConfig settings;
        settings.SetIP("127.0.0.1");
        settings.SetPort(Port);
        settings.SetUserName(AUserName);
        settings.SetPassword(APassword);
        settings.SaveConfig();
    }

    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(Port) + APath; }

    // The service's configuration as GET "Config" gives it now, or nothing while it does not answer.
    std::optional<TPlintharServiceConfig> ServiceConfigNow(const std::string& AUser = "",
                                                           const std::string& APassword = "") const {
        const HttpAnswer answer = Http("GET", Url("/Config"), "", AUser, APassword);
        if (answer.Status != 200) return std::nullopt;
        return TPlintharServiceConfig::GetFromJsonString(answer.Body);
    }

    // Runs AAction on the window that the next modal call opens, once it shows (timers already
    // run while a request made before it ends).
    static void OnNextModal(std::function<void(QWidget&)> AAction) {
        manager_test::OnNextDialog([AAction](QDialog& AWindow) {
            AAction(AWindow);
            // A failed check must not leave the test waiting on an open window.
            if (::testing::Test::HasFatalFailure()) AWindow.close();
        });
    }

    template <class T>
    static T* Control(QWidget& AWindow, const char* AName) {
        T* control = AWindow.findChild<T*>(AName);
        EXPECT_NE(control, nullptr) << AName;
        return control;
    }

    ServiceProcess Service;
    const uint16_t Port = FreeLoopbackPort();
    TBoxes Boxes;
};

TEST_F(ConsoleAgainstService, TheEditorSendsANewSourceAndLogLevelAndTheServiceReconfigures) {
    TPlintharServiceConfig config;
    config.SourceList().Add({"Application", "SimA"});
    config.SourceList().Add({"System", "SimB"});
    ASSERT_NO_FATAL_FAILURE(StartService(config));
    WriteConsoleSettings();

    OnNextModal([this](QWidget& AEditor) {
        // Opened with the service's own configuration.
        EXPECT_EQ(Control<QLineEdit>(AEditor, "ebEndPointIP")->text(), "127.0.0.1");
        EXPECT_EQ(Control<QComboBox>(AEditor, "cbLogLevel")->currentText(), "Debug");
        EXPECT_EQ(AEditor.findChild<QAbstractItemView*>("tvEventSources")->model()->rowCount(), 2);

        Control<QComboBox>(AEditor, "cbLogLevel")->setCurrentText("Info");
        OnNextModal([](QWidget& ADialog) {
            Control<QComboBox>(ADialog, "cbChannel")->setCurrentText("System");
            Control<QLineEdit>(ADialog, "ebEventSourceName")->setText("SimC");
            QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
        });
        Control<QAction>(AEditor, "ppmiNew")->trigger();
        QTest::mouseClick(Control<QPushButton>(AEditor, "btnOK"), Qt::LeftButton);
        EXPECT_FALSE(AEditor.isVisible()) << "the editor stays open after OK";
    });
    ShowServiceSettings(nullptr);
    EXPECT_EQ(Boxes.Texts, (std::vector<std::string>{"New config sent to simulator service."}));

    // The service saved the configuration, reconfigured, and its new writer takes messages.
    std::optional<TPlintharServiceConfig> now;
    ASSERT_TRUE(Eventually([&] {
        now = ServiceConfigNow();
        return now && now->SourceList().Count() == 3;
    })) << Service.LogText();
    EXPECT_EQ(now->LogLevel(), 4);
    EXPECT_EQ(now->SourceList()[2], TEventSource("System", "SimC"));
    const std::string set = R"([{"logMessage":"after reconfiguration","sendTo":["System\/SimC"]}])";
    ASSERT_TRUE(Eventually([&] { return Http("POST", Url("/MessageSet"), set).Status == 200; }));
    const auto records = Service.WaitForRecords("System", 1);
    ASSERT_EQ(records.size(), 1u) << Service.LogText();
    EXPECT_EQ(records[0]["SourceName"], "SimC");
}

// The service writes its reasons in ISO-8859-1; the console shows a name with an umlaut in one
// as the service wrote it, not as "Bad\\N\uFFFDme".
TEST_F(ConsoleAgainstService, AReasonNamingANonAsciiSourceShowsAsTheServiceWroteIt) {
    TPlintharServiceConfig config;
    config.SourceList().Add({"Application", "SimA"});
    ASSERT_NO_FATAL_FAILURE(StartService(config));
    TPlintharServiceConfig twice = *ServiceConfigNow();
    twice.SourceList().Add({"Application", "Bad\\N\u00E4me"});
    twice.SourceList().Add({"Application", "Bad\\N\u00E4me"});

    TEndpointClient client("http://127.0.0.1", Port, "", "", "Config");
    client.Put(twice.AsJsonString());
    EXPECT_GE(client.ResponseCode(), 400);
    EXPECT_NE(client.ResponseText().find("Bad\\N\u00E4me"), std::string::npos) << client.ResponseText();
    EXPECT_EQ(client.ResponseText().find("\uFFFD"), std::string::npos) << client.ResponseText();
    EXPECT_EQ(ServiceConfigNow()->SourceList().Count(), 1);
}

TEST_F(ConsoleAgainstService, APutWithCredentialsTheServiceNoLongerTakesKeepsTheEditorOpen) {
    TPlintharServiceConfig config;
    config.SetUserName("operator");
    config.SetPassword("first secret");
    config.SourceList().Add({"Application", "SimA"});
    ASSERT_NO_FATAL_FAILURE(StartService(config));
    WriteConsoleSettings("operator", "first secret");

    bool stayedOpen = false;
    OnNextModal([&](QWidget& AEditor) {
        // Meanwhile someone else gives the service a new password.
        TPlintharServiceConfig changed = *ServiceConfigNow("operator", "first secret");
        changed.SetPassword("second secret");
        ASSERT_EQ(Http("PUT", Url("/Config"), changed.AsJsonString(), "operator", "first secret").Status, 200);
        ASSERT_TRUE(Eventually([&] { return ServiceConfigNow("operator", "second secret").has_value(); }));

        Control<QComboBox>(AEditor, "cbLogLevel")->setCurrentText("Error");
        QTest::mouseClick(Control<QPushButton>(AEditor, "btnOK"), Qt::LeftButton);
        stayedOpen = AEditor.isVisible();
        AEditor.close();
    });
    ShowServiceSettings(nullptr);

    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Kinds[0], TMessageBoxKind::mbInformation);
    EXPECT_EQ(
        Boxes.Texts[0].rfind("Error received from Endpoint " + Url("/Config") + ".\r\nErrorCode: 401: HTTP/1.1 401", 0),
        0u)
        << Boxes.Texts[0];
    EXPECT_EQ(ServiceConfigNow("operator", "second secret")->LogLevel(), 5);
}

TEST_F(ConsoleAgainstService, TheLogViewerShowsTheServiceLogAndWhatItLogsMeanwhile) {
    TPlintharServiceConfig config;
    config.SourceList().Add({"Application", "SimA"});
    ASSERT_NO_FATAL_FAILURE(StartService(config));
    WriteConsoleSettings();

    OnNextModal([this](QWidget& AViewer) {
        auto* memo = Control<QPlainTextEdit>(AViewer, "memLogFile");
        EXPECT_NE(memo->toPlainText().toStdString().find("How Are You Gentlemen?"), std::string::npos);

        std::string set = "[";
        for (int i = 0; i < 7; ++i)
            set += std::string(i ? "," : "") + R"({"logMessage":"m","sendTo":["Application\/SimA"]})";
        ASSERT_EQ(Http("POST", Url("/MessageSet"), set + "]").Status, 200);
        // The next refresh (5 s with nothing stored) brings the new line, at the end of the view.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return memo->toPlainText().contains("Got Message Set of 7 messages"); }, 20000))
            << memo->toPlainText().toStdString();
        const QScrollBar* scroll = memo->verticalScrollBar();
        EXPECT_GT(scroll->maximum(), 0);
        EXPECT_EQ(scroll->value(), scroll->maximum());
        AViewer.close();
    });
    ShowServiceLog(nullptr);
    EXPECT_TRUE(Boxes.Texts.empty());
}

}  // namespace

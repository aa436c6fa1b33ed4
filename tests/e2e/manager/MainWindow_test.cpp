// The console's main window against the real service program: the window made
// offscreen with settings that point at the service, its commands driven
// through their named controls, and what reached the service checked in its
// event stores, its batch list and the window's log pane.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DialogTestSupport.h"
#include "core/PlintharServiceConfig.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/PlintharManagerMain.h"
#include "support/ServiceProcess.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using manager_test::OnNextDialog;
using manager_test::RunCommand;

// The cipher reads its passphrase once per process: the console keeps one
// passphrase file for the whole run (made here unless another test made one),
// and each service gets a copy of it.
std::string ConsolePassphraseFile() {
    // When the environment already names a passphrase file, it is used as it stands. After the
    // first call the variable set below makes this check return, so the folder and file are made
    // at most once per process.
    if (const char* file = std::getenv("PLINTHAR_PASSPHRASE_FILE"); file && *file) return file;
    // The static folder is made on the first call that gets here and kept for the rest of the
    // process.
    static const std::string folder = testsupport::MakeTestFolder("plinthar-e2e-passphrase");
    const std::string file = folder + "/passphrase";
    // Written in binary with no line break, so the file holds exactly these bytes, and each
    // service's copy holds the same bytes.
    std::ofstream(file, std::ios::binary) << "plinthar-e2e-main-window-passphrase-01";  // 38 bytes
    ::setenv("PLINTHAR_PASSPHRASE_FILE", file.c_str(), 1);
    return file;
}
// Two sources in two channels. The tests expect both channels' stores to fill and a Send To menu
// of these two plus two fixed items.
const std::vector<e2e::Source> Sources = {{"Application", "Plinthar"}, {"Security", "Plinthar Logon"}};

// A CA and a certificate for 127.0.0.1 that it signed, made with the openssl tool.
struct TTestCertificates {
    // Makes all the files at construction. Any openssl command that exits nonzero throws
    // runtime_error naming that command and stops at it, leaving the files made so far.
    explicit TTestCertificates(const std::string& AFolder)
        : CaFile(AFolder + "/ca.pem"), CertFile(AFolder + "/server.pem"), KeyFile(AFolder + "/server.key") {
        std::ofstream(AFolder + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
        // Each command's output is discarded; only its exit status is checked.
        const std::string quiet = " >/dev/null 2>&1";
        // The order matters: the CA key and certificate come first, then the server key and
        // request, then the signing, which reads ca.key, server.csr and san.ext written before it.
        // -CAcreateserial also leaves a serial file in AFolder.
        const std::string commands[] = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Plinthar Test CA' -keyout '" + AFolder +
                "/ca.key' -out '" + CaFile + "'",
            "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout '" + KeyFile + "' -out '" + AFolder +
                "/server.csr'",
            "openssl x509 -req -days 2 -in '" + AFolder + "/server.csr' -CA '" + CaFile + "' -CAkey '" + AFolder +
                "/ca.key' -CAcreateserial -extfile '" + AFolder + "/san.ext' -out '" + CertFile + "'",
        };
        for (const std::string& command : commands)
            if (std::system((command + quiet).c_str()) != 0)
                throw std::runtime_error("cannot make the test certificates: " + command);
    }
    // Paths inside AFolder; ca.key, server.csr and san.ext stay beside them.
    std::string CaFile;
    std::string CertFile;
    std::string KeyFile;
};

// Each test starts a real service on a fresh loopback port, saves console settings that point at
// it, opens the window and drives it through named controls.
class MainWindowE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // The console's own machine root; the service shares its passphrase.
        ::setenv("PLINTHAR_ROOT", ConsoleRoot.c_str(), 1);
        // The cipher reads one passphrase per process, so the service gets a byte-for-byte copy
        // under its own root, overwriting any copy already there.
        const fs::path servicePassphrase = fs::path(Service.Root()) / "ProgramData/Brevasko/Plinthar/passphrase";
        fs::create_directories(servicePassphrase.parent_path());
        fs::copy_file(ConsolePassphraseFile(), servicePassphrase, fs::copy_options::overwrite_existing);
        SetupConfigFile();
        Port = e2e::FreeLoopbackPort();
    }
    void TearDown() override {
        // The window goes first, while the service still runs and SSL_CERT_FILE still names the
        // test CA.
        Window.reset();
        // The variable is set only when an HTTPS service made certificates. It is cleared so later
        // tests in the process do not inherit this test's CA.
        if (Certificates) ::unsetenv("SSL_CERT_FILE");
    }

    // Writes the service's config file directly. Only HTTPS makes certificates in ConsoleRoot and
    // sets the user name and password; plain HTTP leaves them unset.
    void StartService(const std::string& AProtocol = "HTTP", const std::string& AUserName = {},
                      const std::string& APassword = {}) {
        TPlintharServiceConfig config;
        config.SetPort(Port);
        config.SetProtocol(AProtocol);
        config.SetLogLevel(5);
        if (AProtocol == "HTTPS") {
            Certificates = std::make_unique<TTestCertificates>(ConsoleRoot);
            config.SetRootCertFile(Certificates->CaFile);
            config.SetCertFile(Certificates->CertFile);
            config.SetKeyFile(Certificates->KeyFile);
            config.SetUserName(AUserName);
            config.SetPassword(APassword);
            ::setenv("SSL_CERT_FILE", Certificates->CaFile.c_str(), 1);
        }
        for (const e2e::Source& source : Sources) config.SourceList().Add(TEventSource(source.Channel, source.Name));
        // The config file's folder may not exist yet in a fresh service root.
        fs::create_directories(fs::path(Service.ConfigFile()).parent_path());
        config.SaveToConfigFile(Service.ConfigFile());
        Service.Start();
        ASSERT_TRUE(Service.WaitForPort(Port)) << Service.OutputText();
    }

    // Saves the console settings before the window is made, since the window takes them when it is
    // built. The startup line that says no query is made on startup marks the window as ready.
    void OpenWindow(const std::string& AProtocol = "HTTP", const std::string& AUserName = {},
                    const std::string& APassword = {}) {
        TPlintharManagerConfig config;
        config.SetIP("127.0.0.1");
        config.SetPort(Port);
        config.SetProtocol(AProtocol);
        config.SetUserName(AUserName);
        config.SetPassword(APassword);
        config.SetLogLevel(5);
        config.SaveConfig();
        Window = std::make_unique<TfmMain>();
        Window->show();
        // An ASSERT in a void helper leaves only the helper, so the calling test goes on unless it
        // checks HasFatalFailure.
        ASSERT_TRUE(WaitForLine("  Query Service On Startup: False"));
    }

    // qWaitFor keeps the event loop running while it polls the log pane for up to 10000 ms. On
    // timeout it adds a nonfatal failure with the whole pane and returns false so callers can
    // ASSERT.
    bool WaitForLine(const QString& AText) const {
        const bool found = QTest::qWaitFor(
            [&] { return Window->findChild<QPlainTextEdit*>("memLog")->toPlainText().contains(AText); }, 10000);
        if (!found)
            ADD_FAILURE() << "no line with \"" << AText.toStdString() << "\" in the log pane:\n"
                          << Window->findChild<QPlainTextEdit*>("memLog")->toPlainText().toStdString();
        return found;
    }
    QString Url(const QString& AResource, const QString& AScheme = "http") const {
        return QString("%1://127.0.0.1:%2/%3").arg(AScheme).arg(Port).arg(AResource);
    }

    // The query counts as done once the pane logs both configured sources.
    void Query() {
        RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
        ASSERT_TRUE(WaitForLine("  EventSource Count: 2"));
    }
    // Returns nullptr when no menu item has the caption.
    QAction* SendToItem(const QString& ACaption) const {
        for (QAction* item : Window->findChild<QMenu*>("ppmiSendTo")->actions())
            if (item->text() == ACaption) return item;
        return nullptr;
    }
    // Three messages are shown, but only rows 0 and 2 are selected, so "not sent" must never reach
    // a store.
    void ShowTwoSelectedMessages() {
        TEventLogMessageList list;
        for (const char* text : {"first e2e message", "not sent", "second e2e message"}) {
            TEventLogMessage message;
            message.SetMsgClass("E2e");
            message.SetLogMessage(text);
            list.Add(message);
        }
        Window->ShowMessages(&list);
        auto* grid = Window->findChild<QTableView*>("gMessages");
        for (const int row : {0, 2})
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The first entry of Strings for each record, in store order. A record with no strings gives
    // an empty text.
    std::vector<std::string> StoredMessages(const std::string& AChannel) const {
        std::vector<std::string> texts;
        for (const auto& record : Service.Records(AChannel))
            texts.push_back(record["Strings"].empty() ? "" : record["Strings"][0].get<std::string>());
        return texts;
    }

    e2e::ServiceProcess Service;
    testsupport::TTempFolder ConsoleFolder{"plinthar-e2e-console"};
    const std::string ConsoleRoot = ConsoleFolder.Path().string();
    uint16_t Port = 0;
    std::unique_ptr<TTestCertificates> Certificates;
    std::unique_ptr<TfmMain> Window;
};

}  // namespace

TEST_F(MainWindowE2e, QueryThenSendToAllAndToTheTickedSources) {
    StartService();
    OpenWindow();
    Query();
    EXPECT_TRUE(WaitForLine("    EventSource[1] EventSourceName = Plinthar Logon"));
    // Two source items plus the two fixed sending items.
    EXPECT_EQ(Window->findChild<QMenu*>("ppmiSendTo")->actions().size(), 2 + 2);

    ShowTwoSelectedMessages();
    RunCommand([&] { SendToItem("All Event Sources")->trigger(); });
    ASSERT_TRUE(WaitForLine("Posted 2 message(s) to engine for distribution to 2 channels(s)."));
    for (const e2e::Source& source : Sources) {
        // Waits for the records before comparing, since the service stores them after answering.
        Service.WaitForRecords(source.Channel, 2);
        EXPECT_EQ(StoredMessages(source.Channel), (std::vector<std::string>{"first e2e message", "second e2e message"}))
            << source.Channel;
    }

    // Only the ticked source gets the second send.
    OnNextDialog([](QDialog& ADialog) {
        // Ticks the second listed source only, so the test expects the Security store alone to
        // grow.
        ADialog.findChild<QListWidget*>("ckEventSources")->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { SendToItem("Selected Event Sources")->trigger(); });
    ASSERT_TRUE(WaitForLine("Posted 2 message(s) to engine for distribution to 1 channels(s)."));
    // Four records: two from the send to all sources and two from this one.
    Service.WaitForRecords("Security", 4);
    EXPECT_EQ(StoredMessages("Security").size(), 4u);
    EXPECT_EQ(StoredMessages("Application").size(), 2u);
}

TEST_F(MainWindowE2e, CreateBatchJobThenTerminateIt) {
    StartService();
    OpenWindow();
    Query();
    ShowTwoSelectedMessages();

    OnNextDialog([](QDialog& ADialog) {
        ADialog.findChild<QLineEdit*>("ebBatchName")->setText("e2e-batch");
        ADialog.findChild<QCheckBox*>("ckbBatchRepeat")->setChecked(true);
        ADialog.findChild<QSpinBox*>("neRepeatCount")->setValue(0);
        ADialog.findChild<QSpinBox*>("neRepeatInterval")->setValue(1);
        ADialog.findChild<QSpinBox*>("neMessageSendInterval")->setValue(50);
        // Only the first source is ticked, so the batch's messages are expected in Application.
        ADialog.findChild<QListWidget*>("ckEventSources")->item(0)->setCheckState(Qt::Checked);
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { Window->findChild<QAction*>("ppmiBatchJob")->trigger(); });
    ASSERT_TRUE(WaitForLine("Put batch of 2 message(s) to engine."));
    // The batch must show up in the service's batch list before its records are checked.
    ASSERT_TRUE(e2e::Eventually(
        [&] { return e2e::Http("GET", Url("batch").toStdString()).Body.find("e2e-batch") != std::string::npos; }));
    Service.WaitForRecords("Application", 2);
    EXPECT_EQ(StoredMessages("Application")[0], "first e2e message");

    OnNextDialog([](QDialog& ADialog) {
        auto* grid = ADialog.findChild<QTableView*>("tvBatches");
        // An ASSERT inside the lambda leaves only the lambda.
        ASSERT_EQ(grid->model()->rowCount(), 1);
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { Window->findChild<QToolButton*>("btnQueryBatches")->click(); });
    // The window logs the DELETE it sends for the selected batch's name.
    ASSERT_TRUE(WaitForLine("DELETE " + Url("batch/e2e-batch")));
    ASSERT_TRUE(WaitForLine("Delete succeded. Response String: "));
    // After the delete, the service's batch list is an empty JSON array.
    EXPECT_TRUE(e2e::Eventually([&] { return e2e::Http("GET", Url("batch").toStdString()).Body == "[]"; }));
}

TEST_F(MainWindowE2e, HttpsWithAWrongPasswordAndAStoppedService) {
    StartService("HTTPS", "operator", "right password");
    OpenWindow("HTTPS", "operator", "wrong password");
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    // The wrong password is refused with 401, and the window logs the code.
    ASSERT_TRUE(WaitForLine("Error retreiving config. Error Code 401: "));

    // The window is rebuilt so it takes the newly saved settings with the right password.
    Window.reset();
    OpenWindow("HTTPS", "operator", "right password");
    Query();
    EXPECT_TRUE(WaitForLine("  REST Endpoint:     HTTPS://127.0.0.1:" + QString::number(Port)));

    // Once the service has stopped, the connect gets no answer and logs code -1. The Send To menu
    // keeps the four items from the last successful query.
    ASSERT_EQ(Service.Stop(), 0);
    RunCommand([&] { Window->findChild<QToolButton*>("btnConnect")->click(); });
    ASSERT_TRUE(WaitForLine("Error retreiving config. Error Code -1: Failed to connect to 127.0.0.1 port"));
    EXPECT_EQ(Window->findChild<QMenu*>("ppmiSendTo")->actions().size(), 2 + 2);
}

/*
 * Tests the service-configuration editor dialog against a loopback HTTP server that answers its
 * GET and PUT on /Config. SetUp sets the server's answer to the JSON of ServiceConfig before any
 * window exists, because the editor's constructor fetches the configuration at once. Tests then
 * drive controls found by object name and either click OK or call ValidateAndSendConfig. They
 * check what reached the service by parsing the bodies of the recorded PUT requests.
 * TAnsweredBoxes records every message box and supplies the answer to questions, so no test blocks
 * on a box. Modal child dialogs are driven through OnNextModal, which must be armed before the
 * action that opens them.
 */
#include "manager/PlintharSvcConfigEdit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "AccessibilityTestSupport.h"
#include "DialogTestSupport.h"
#include "KeyboardTestSupport.h"
#include "ManagerTestSupport.h"
#include "core/Exceptions.h"
#include "manager/EventSourceDetail.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/ScreenFit.h"
#include "support/LoopbackHttpServer.h"
#include "tests/support/LogCapture.h"

using manager_test::TAnsweredBoxes;
using testsupport::TLogCapture;
using testsupport::TLoopbackHttpServer;

namespace {

// The configuration the fake service answers GET "Config" with.
TPlintharServiceConfig ServiceConfig() {
    TPlintharServiceConfig config("/opt/plinthar/PlintharSvcConfig.xml");
    config.SetIP("10.1.2.3");
    config.SetPort(4200);
    config.SetProtocol("HTTP");
    config.SetUserName("svc-admin");
    config.SetPassword("Hunter2 secret");
    config.SetCertFile("server.crt");
    config.SetKeyFile("server.key");
    config.SetRootCertFile("ca.crt");
    config.SetLogLevel(3);
    config.SourceList().Add({"Application", "Payroll"});
    config.SourceList().Add({"System", "Backup Agent"});
    config.SourceList().Add({"Application", "Billing"});
    return config;
}

// Wraps a body in a 200 response with a JSON content type. The tests use it both for real
// configurations and for bodies that hold none, such as "[1,2]" or an empty string.
std::string JsonAnswer(const std::string& ABody) {
    return TLoopbackHttpServer::Answer(200, "OK", "application/json; charset=utf-8", ABody);
}

// The body of a raw request.
std::string BodyOf(const std::string& ARequest) {
    // The headers end at the first blank line, and the body starts four characters after it. A
    // request without that separator yields an empty body.
    const size_t end = ARequest.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : ARequest.substr(end + 4);
}

// Runs AAction on the modal dialog that the next call opens, once it is up (timers already run
// while a request made before it shows ends).
void OnNextModal(std::function<void(QWidget&)> AAction) {
    // The hook has to be registered before the triggering call, because that call blocks in the
    // dialog's own event loop until the dialog closes.
    manager_test::OnNextDialog([AAction](QDialog& ADialog) {
        AAction(ADialog);
        // A failed check must not leave the test waiting on an open window.
        if (::testing::Test::HasFatalFailure()) ADialog.close();
    });
}

class SvcConfigEdit : public ::testing::Test {
protected:
    // Stored form settings are cleared so that state saved by an earlier test's window does not
    // shape this one. The answer is set here because every Open() issues its GET during
    // construction.
    void SetUp() override {
        manager_test::ClearFormSettings();
        Server.SetAnswer(JsonAnswer(ServiceConfig().AsJsonString()));
    }

    // Builds the editor with no parent, the server's base URL, two empty strings and the port. The
    // constructor sends the GET immediately and throws when the answer holds no configuration.
    std::unique_ptr<TfmPlintharSvcConfigEdit> Open() {
        return std::make_unique<TfmPlintharSvcConfigEdit>(nullptr, Server.BaseURL(), "", "", Server.Port());
    }
    std::string ConfigURL() const { return Server.BaseURL() + ":" + std::to_string(Server.Port()) + "/Config"; }

    template <class T>
    static T* Control(QWidget& AWindow, const char* AName) {
        // A missing control is recorded as a non-fatal failure carrying its name, and null is
        // returned, so the test keeps running.
        T* control = AWindow.findChild<T*>(AName);
        EXPECT_NE(control, nullptr) << AName;
        return control;
    }
    static QLineEdit* Edit(QWidget& AWindow, const char* AName) { return Control<QLineEdit>(AWindow, AName); }
    static QComboBox* Combo(QWidget& AWindow, const char* AName) { return Control<QComboBox>(AWindow, AName); }
    static QTableView* Grid(QWidget& AWindow) { return Control<QTableView>(AWindow, "tvEventSources"); }
    // Fires the context-menu action directly, without opening the menu.
    static void Trigger(QWidget& AWindow, const char* AName) { Control<QAction>(AWindow, AName)->trigger(); }

    // The grid's rows as the view shows them, "channel/name".
    static std::vector<std::string> Rows(QWidget& AWindow) {
        std::vector<std::string> rows;
        // Reads through the view's model rather than the stored list, so after sortByColumn the
        // rows come back in sorted order. Column 0 is the channel and column 1 the name.
        const QAbstractItemModel* model = Grid(AWindow)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows.push_back(model->index(row, 0).data().toString().toStdString() + "/" +
                           model->index(row, 1).data().toString().toStdString());
        return rows;
    }
    static void SelectRow(QWidget& AWindow, int AViewRow) { Grid(AWindow)->selectRow(AViewRow); }

    // The configurations the window sent with PUT, as the service reads them.
    std::vector<TPlintharServiceConfig> Sent() const {
        // Only requests that start with "PUT " count, so the initial GET is skipped. Each body is
        // parsed with GetFromJsonString, so fields are compared as the service would read them.
        std::vector<TPlintharServiceConfig> sent;
        for (const std::string& request : Server.Requests())
            if (request.rfind("PUT ", 0) == 0)
                sent.push_back(TPlintharServiceConfig::GetFromJsonString(BodyOf(request)));
        return sent;
    }
    size_t PutCount() const { return Sent().size(); }

    TLoopbackHttpServer Server;
    TAnsweredBoxes Boxes;
};

TEST_F(SvcConfigEdit, OpensWithTheServiceConfiguration) {
    TLogCapture log;
    auto editor = Open();
    EXPECT_EQ(editor->windowTitle().toStdString(),
              "Simulator Sevice Config Edit " + Server.BaseURL() + ":" + std::to_string(Server.Port()));
    // Opening makes exactly one request, and it must be the GET of /Config.
    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].rfind("GET /Config HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(log.Contains(" INFO  - GET " + ConfigURL()));

    // The combo index equals the level, so level 3 shows "Warning". Later tests show level 5 as
    // "Debug".
    EXPECT_EQ(Combo(*editor, "cbLogLevel")->currentText(), "Warning");
    EXPECT_EQ(Edit(*editor, "ebEndPointIP")->text(), "10.1.2.3");
    EXPECT_EQ(Control<QSpinBox>(*editor, "neEndPointPort")->value(), 4200);
    EXPECT_EQ(Combo(*editor, "cbProtocol")->currentText(), "HTTP");
    EXPECT_EQ(Edit(*editor, "ebUserName")->text(), "svc-admin");
    EXPECT_EQ(Edit(*editor, "ebPassword")->text(), "Hunter2 secret");
    EXPECT_EQ(Edit(*editor, "ebPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit(*editor, "ebCertFile")->text(), "server.crt");
    EXPECT_EQ(Edit(*editor, "ebKeyFile")->text(), "server.key");
    EXPECT_EQ(Edit(*editor, "ebRootCertFile")->text(), "ca.crt");
    EXPECT_EQ(Rows(*editor),
              (std::vector<std::string>{"Application/Payroll", "System/Backup Agent", "Application/Billing"}));

    // Credentials and TLS files are for HTTPS only: greyed out, text kept, labels too.
    const char* secured[] = {"ebUserName", "ebPassword", "ebCertFile", "ebKeyFile", "ebRootCertFile"};
    // The loaded protocol is HTTP, so all five secured edits start disabled. Switching the combo
    // to HTTPS enables them without clearing their text.
    for (const char* name : secured) EXPECT_FALSE(Edit(*editor, name)->isEnabled()) << name;
    Combo(*editor, "cbProtocol")->setCurrentText("HTTPS");
    for (const char* name : secured) EXPECT_TRUE(Edit(*editor, name)->isEnabled()) << name;
    for (QLabel* label : editor->findChildren<QLabel*>())
        EXPECT_TRUE(label->isEnabled()) << label->text().toStdString();
}

TEST_F(SvcConfigEdit, ChoicesThatMatchNoItem) {
    struct {
        std::string Protocol;
        int LogLevel;
        QString ShownProtocol;
        QString ShownLevel;
        bool Secured;
    } cases[] = {
        {"https", 5, "HTTPS", "Debug", true},
        {"FTP", -1, "", "None", false},
        {"HTTP", 7, "HTTP", "None", false},
    };
    // Each case gets a fresh editor on a changed answer. "https" in lower case still selects HTTPS
    // and enables the credentials. "FTP" matches no item, so the combo is left empty and the
    // secured edits stay disabled. Levels -1 and 7 both show "None", the item at index 0.
    for (const auto& c : cases) {
        TPlintharServiceConfig config = ServiceConfig();
        config.SetProtocol(c.Protocol);
        config.SetLogLevel(c.LogLevel);
        Server.SetAnswer(JsonAnswer(config.AsJsonString()));
        auto editor = Open();
        EXPECT_EQ(Combo(*editor, "cbProtocol")->currentText(), c.ShownProtocol) << c.Protocol;
        EXPECT_EQ(Combo(*editor, "cbLogLevel")->currentText(), c.ShownLevel) << c.LogLevel;
        EXPECT_EQ(Edit(*editor, "ebUserName")->isEnabled(), c.Secured) << c.Protocol;
        // What is shown is what is sent: a level outside 0..5 goes back as 0.
        if (!c.ShownProtocol.isEmpty()) {
            ASSERT_TRUE(editor->ValidateAndSendConfig()) << c.Protocol;
            EXPECT_EQ(Sent().back().LogLevel(), Combo(*editor, "cbLogLevel")->currentIndex()) << c.LogLevel;
        }
    }
}

TEST_F(SvcConfigEdit, AnAnswerThatIsNoConfigurationOpensNothing) {
    struct {
        std::string Answer;
        std::string MessagePart;
    } cases[] = {
        {TLoopbackHttpServer::Answer(401, "Unauthorized"), "HTTP/1.1 401 Unauthorized"},
        {TLoopbackHttpServer::Answer(500, "Config lock timed out"), "HTTP/1.1 500 Config lock timed out"},
        {JsonAnswer("[1,2]"), "No service configuration from "},
        {JsonAnswer(""), "No service configuration from "},
    };
    // Every case must throw from the constructor. The message always starts with "No service
    // configuration from <url>: ". For HTTP errors it also carries the status line; for a 200
    // answer without a configuration it carries only that prefix.
    for (const auto& c : cases) {
        Server.SetAnswer(c.Answer);
        try {
            // The editor is discarded. Reaching the next line means the constructor returned
            // instead of throwing.
            Open();
            ADD_FAILURE() << "opened on " << c.Answer;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("No service configuration from " + ConfigURL() + ": "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
        }
    }
}

TEST_F(SvcConfigEdit, SendsTheEditedConfiguration) {
    TLogCapture log;
    auto editor = Open();
    Combo(*editor, "cbLogLevel")->setCurrentText("Debug");
    Edit(*editor, "ebEndPointIP")->setText("  0.0.0.0 \t");
    Control<QSpinBox>(*editor, "neEndPointPort")->setValue(4300);
    bool closed = false;
    // Set by the accepted signal, so it proves that OK both sent the configuration and closed the
    // window.
    QObject::connect(editor.get(), &QDialog::accepted, [&] { closed = true; });

    QTest::mouseClick(Control<QPushButton>(*editor, "btnOK"), Qt::LeftButton);

    EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"New config sent to simulator service."}));
    EXPECT_EQ(Boxes.Boxes()[0].Kind, TMessageBoxKind::mbInformation);
    EXPECT_TRUE(closed);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].IP(), "0.0.0.0");
    EXPECT_EQ(sent[0].Port(), 4300);
    EXPECT_EQ(sent[0].Protocol(), "HTTP");
    EXPECT_EQ(sent[0].LogLevel(), 5);
    // The config file path and the source list were never shown for editing, yet they go back
    // exactly as the GET delivered them.
    EXPECT_EQ(sent[0].ConfigFile(), "/opt/plinthar/PlintharSvcConfig.xml");
    EXPECT_EQ(sent[0].SourceList(), ServiceConfig().SourceList());
    // Over HTTP the greyed-out credentials and files are not sent.
    EXPECT_EQ(sent[0].UserName(), "");
    EXPECT_EQ(sent[0].Password(), "");
    EXPECT_EQ(sent[0].CertFile() + sent[0].KeyFile() + sent[0].RootCertFile(), "");
    EXPECT_TRUE(log.Contains(" ERROR - PUT " + ConfigURL()));
}

TEST_F(SvcConfigEdit, OverHttpsTheCredentialsAreTrimmedAndThePasswordTravelsEncrypted) {
    TLogCapture log;
    auto editor = Open();
    // Under HTTPS the credentials are sent, each trimmed, e.g. " operator " becomes "operator" and
    // "  pa ss\t" becomes "pa ss". The inner space is kept.
    Combo(*editor, "cbProtocol")->setCurrentText("HTTPS");
    Edit(*editor, "ebUserName")->setText(" operator ");
    Edit(*editor, "ebPassword")->setText("  pa ss\t");
    Edit(*editor, "ebCertFile")->setText(" tls/server.crt");

    ASSERT_TRUE(editor->ValidateAndSendConfig());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Protocol(), "HTTPS");
    EXPECT_EQ(sent[0].UserName(), "operator");
    EXPECT_EQ(sent[0].Password(), "pa ss");
    EXPECT_EQ(sent[0].CertFile(), "tls/server.crt");
    // The key file was not touched, so it keeps the value loaded by the GET.
    EXPECT_EQ(sent[0].KeyFile(), "server.key");
    const std::string body = BodyOf(Server.Requests().back());
    // The parsed password equals "pa ss" while neither the raw body nor any log line contains it.
    // The reading in GetFromJsonString therefore undoes the encoding the editor applies.
    EXPECT_EQ(body.find("pa ss"), std::string::npos) << body;
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("pa ss"), std::string::npos) << line;
}

TEST_F(SvcConfigEdit, RefusedEntriesKeepTheWindowOpenAndSendNothing) {
    struct {
        const char* Name;
        std::function<void(TfmPlintharSvcConfigEdit&)> Change;
        std::string Message;
    } cases[] = {
        {"blank host", [](auto& w) { Edit(w, "ebEndPointIP")->setText(" \t "); }, "You must enter an end point host."},
        {"port 0", [](auto& w) { Control<QSpinBox>(w, "neEndPointPort")->setValue(0); },
         "You must enter an end point port."},
        {"no protocol", [](auto& w) { Combo(w, "cbProtocol")->setCurrentIndex(-1); }, "You must select a protocol."},
        {"blank user",
         [](auto& w) {
             Combo(w, "cbProtocol")->setCurrentText("HTTPS");
             Edit(w, "ebUserName")->setText("   ");
         },
         "You must enter a user name."},
        {"blank password",
         [](auto& w) {
             Combo(w, "cbProtocol")->setCurrentText("HTTPS");
             Edit(w, "ebPassword")->setText(" ");
         },
         "You must enter a password."},
        {"no cert",
         [](auto& w) {
             Combo(w, "cbProtocol")->setCurrentText("HTTPS");
             Edit(w, "ebCertFile")->clear();
         },
         "You must enter a cert file."},
        {"no key",
         [](auto& w) {
             Combo(w, "cbProtocol")->setCurrentText("HTTPS");
             Edit(w, "ebKeyFile")->clear();
         },
         "You must enter a key file."},
        {"no root cert",
         [](auto& w) {
             Combo(w, "cbProtocol")->setCurrentText("HTTPS");
             Edit(w, "ebRootCertFile")->setText("\t");
         },
         "You must enter a root cert file."},
        {"no sources", [](auto& w) { w.ShowEventSources(TEventSourceList()); },
         "You must have at least one Event Source."},
    };
    // Each case opens a fresh editor so that its single change is the only fault present. The
    // HTTPS cases rely on the loaded configuration having every credential filled, so only the
    // blanked field can fail.
    for (const auto& c : cases) {
        auto editor = Open();
        c.Change(*editor);
        // Cleared after the change so that only boxes shown by the OK click are counted.
        Boxes.Clear();
        QTest::mouseClick(Control<QPushButton>(*editor, "btnOK"), Qt::LeftButton);
        // Exactly one error box is expected. A result of 0 means the dialog was not accepted, and
        // no PUT was made.
        ASSERT_EQ(Boxes.Boxes().size(), 1u) << c.Name;
        EXPECT_EQ(Boxes.Boxes()[0].Kind, TMessageBoxKind::mbError) << c.Name;
        EXPECT_EQ(Boxes.Boxes()[0].Text, c.Message) << c.Name;
        EXPECT_EQ(editor->result(), 0) << c.Name;
        EXPECT_EQ(PutCount(), 0u) << c.Name;
    }
    // The port entry takes nothing above 65535.
    auto editor = Open();
    // The spin box clamps at its maximum, so 70000 reads back as 65535.
    Control<QSpinBox>(*editor, "neEndPointPort")->setValue(70000);
    EXPECT_EQ(Control<QSpinBox>(*editor, "neEndPointPort")->value(), 65535);
}

TEST_F(SvcConfigEdit, ARefusedPutShowsTheAnswerAndOkSendsAgain) {
    auto editor = Open();
    // The configuration was already loaded, so the refusal affects only the PUT. It is reported in
    // an information box, not an error box, with the URL, the code and the status line.
    Server.SetAnswer(TLoopbackHttpServer::Answer(401, "Unauthorized"));
    EXPECT_FALSE(editor->ValidateAndSendConfig());
    ASSERT_EQ(Boxes.Boxes().size(), 1u);
    EXPECT_EQ(Boxes.Boxes()[0].Kind, TMessageBoxKind::mbInformation);
    EXPECT_EQ(Boxes.Boxes()[0].Text,
              "Error received from Endpoint " + ConfigURL() + ".\r\nErrorCode: 401: HTTP/1.1 401 Unauthorized");

    // A 200 answer with an empty body counts as success for a PUT, although the same body made
    // opening fail. Both attempts reach the server, hence two PUTs.
    Server.SetAnswer(JsonAnswer(""));
    EXPECT_TRUE(editor->ValidateAndSendConfig());
    EXPECT_EQ(PutCount(), 2u);
}

TEST_F(SvcConfigEdit, AServiceThatIsGoneGivesCodeMinusOne) {
    auto service = std::make_unique<TLoopbackHttpServer>();
    service->SetAnswer(JsonAnswer(ServiceConfig().AsJsonString()));
    TfmPlintharSvcConfigEdit editor(nullptr, service->BaseURL(), "", "", service->Port());
    // The URL is computed while the server still exists, because resetting it closes the port the
    // editor will send to.
    const std::string url = service->BaseURL() + ":" + std::to_string(service->Port()) + "/Config";
    service.reset();
    // With no HTTP status the code is -1. The message text comes from the transport: it starts
    // with "Failed to connect" and ends with "(Connection refused)".
    EXPECT_FALSE(editor.ValidateAndSendConfig());
    // No status line: the box gives the transport's reason.
    ASSERT_EQ(Boxes.Texts().size(), 1u);
    EXPECT_TRUE(
        Boxes.Texts()[0].starts_with("Error received from Endpoint " + url + ".\r\nErrorCode: -1: Failed to connect"))
        << Boxes.Texts()[0];
    EXPECT_TRUE(Boxes.Texts()[0].ends_with("(Connection refused)")) << Boxes.Texts()[0];
}

// ---- The event-source grid

TEST_F(SvcConfigEdit, NewEditAndDeleteChangeTheSentSources) {
    // Each OnNextModal is armed just before the Trigger that opens its dialog. New appends at the
    // end of the grid, and Edit replaces the selected row in place.
    auto editor = Open();
    // New: a source appended at the end.
    OnNextModal([](QWidget& ADialog) {
        Combo(ADialog, "cbChannel")->setCurrentText("System");
        Edit(ADialog, "ebEventSourceName")->setText("Disk Monitor");
        QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    });
    Trigger(*editor, "ppmiNew");
    // Edit the second row: the dialog shows it and its answer replaces it.
    SelectRow(*editor, 1);
    OnNextModal([](QWidget& ADialog) {
        EXPECT_EQ(Combo(ADialog, "cbChannel")->currentText(), "System");
        EXPECT_EQ(Edit(ADialog, "ebEventSourceName")->text(), "Backup Agent");
        Edit(ADialog, "ebEventSourceName")->setText("Backup Agent 2");
        QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    });
    Trigger(*editor, "ppmiEdit");
    // Delete the first row after the question; a cancelled New changes nothing.
    SelectRow(*editor, 0);
    // The delete question is answered with the default confirm answer, and the row goes. The
    // question names the source and its channel.
    Trigger(*editor, "ppmiDelete");
    // Escape cancels the second New, so it adds no row.
    OnNextModal([](QWidget& ADialog) { QTest::keyClick(&ADialog, Qt::Key_Escape); });
    Trigger(*editor, "ppmiNew");

    EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Delete Event Source Payroll from channel Application?"}));
    EXPECT_EQ(Rows(*editor),
              (std::vector<std::string>{"System/Backup Agent 2", "Application/Billing", "System/Disk Monitor"}));
    ASSERT_TRUE(editor->ValidateAndSendConfig());
    // The sent list keeps the grid's order after the edit, the delete and the append.
    TEventSourceList expected;
    expected.Add({"System", "Backup Agent 2"});
    expected.Add({"Application", "Billing"});
    expected.Add({"System", "Disk Monitor"});
    EXPECT_EQ(Sent().at(0).SourceList(), expected);
}

TEST_F(SvcConfigEdit, ASortedGridEditsTheRowItShows) {
    auto editor = Open();
    // Sorting by name moves Payroll to view row 2 while it stays first in the underlying list. The
    // delete must map the view row back to it.
    Grid(*editor)->sortByColumn(1, Qt::AscendingOrder);
    ASSERT_EQ(Rows(*editor),
              (std::vector<std::string>{"System/Backup Agent", "Application/Billing", "Application/Payroll"}));
    SelectRow(*editor, 2);
    Trigger(*editor, "ppmiDelete");
    EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{"Delete Event Source Payroll from channel Application?"}));
    EXPECT_EQ(Rows(*editor), (std::vector<std::string>{"System/Backup Agent", "Application/Billing"}));
}

TEST_F(SvcConfigEdit, EditAndDeleteWantOneSelectedRow) {
    auto editor = Open();
    // With no row selected, both Edit and Delete show an error box and open no dialog.
    for (const char* item : {"ppmiEdit", "ppmiDelete"}) {
        Boxes.Clear();
        Grid(*editor)->clearSelection();
        Trigger(*editor, item);
        ASSERT_EQ(Boxes.Boxes().size(), 1u) << item;
        EXPECT_EQ(Boxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
        EXPECT_EQ(Boxes.Boxes()[0].Text, "You must select an Event Source.");
    }
    // "No" to the question keeps the row; duplicates are accepted.
    Boxes.SetConfirmAnswer(false);
    SelectRow(*editor, 0);
    Trigger(*editor, "ppmiDelete");
    OnNextModal([](QWidget& ADialog) {
        Edit(ADialog, "ebEventSourceName")->setText("Payroll");
        QTest::mouseClick(Control<QPushButton>(ADialog, "btnOK"), Qt::LeftButton);
    });
    Trigger(*editor, "ppmiNew");
    EXPECT_EQ(Rows(*editor), (std::vector<std::string>{"Application/Payroll", "System/Backup Agent",
                                                       "Application/Billing", "Application/Payroll"}));
}

// ---- Closing

TEST_F(SvcConfigEdit, CancelAsksAndTheCloseBoxDoesNot) {
    auto editor = Open();
    // The click, the Escape key and the last click all run inside exec via the zero-delay timer.
    // The first two are answered no and leave the window open; the third, answered yes, closes it,
    // giving three identical questions.
    Boxes.SetConfirmAnswer(false);
    QTimer::singleShot(0, editor.get(), [&] {
        QTest::mouseClick(Control<QPushButton>(*editor, "btnCancel"), Qt::LeftButton);
        QTest::keyClick(Edit(*editor, "ebEndPointIP"), Qt::Key_Escape);
        EXPECT_TRUE(editor->isVisible());
        Boxes.SetConfirmAnswer(true);
        QTest::mouseClick(Control<QPushButton>(*editor, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>(3, "Cancel without saving?"));

    Boxes.Clear();
    // Closing through the window's close box rejects without asking anything and sends nothing.
    QTimer::singleShot(0, editor.get(), [&] { editor->close(); });
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
    EXPECT_TRUE(Boxes.Boxes().empty());
    EXPECT_EQ(PutCount(), 0u);
}

// ---- The main window's command

TEST_F(SvcConfigEdit, TheCommandOpensTheEditorForTheConsoleSettings) {
    TLogCapture log;
    // The global path is saved here and restored at the end so that later tests see the original
    // value.
    const std::string saved = ManagerConfigFile;
    ManagerConfigFile = manager_test::MakeTestFolder("plinthar-svccfg") + "/PlintharMangerConfig.xml";
    // With no manager config file, the command only logs that the file is missing and makes no
    // request, so no editor opens.
    ShowServiceSettings(nullptr);
    EXPECT_TRUE(log.Contains(" INFO  - Manager Config File " + ManagerConfigFile + " does not exist"));
    EXPECT_TRUE(Server.Requests().empty());

    TPlintharManagerConfig settings;
    settings.SetIP("127.0.0.1");
    settings.SetPort(Server.Port());
    settings.SaveConfig();
    OnNextModal([](QWidget& AEditor) {
        EXPECT_EQ(AEditor.windowTitle().toStdString().rfind("Simulator Sevice Config Edit http://127.0.0.1:", 0), 0u);
        AEditor.close();
    });
    ShowServiceSettings(nullptr);
    EXPECT_TRUE(log.Contains(" INFO  - Manager Config File " + ManagerConfigFile + " exists and is loaded"));
    EXPECT_EQ(Server.Requests().size(), 1u);
    ManagerConfigFile = saved;
}

}  // namespace

TEST_F(SvcConfigEdit, BySourceAddedByKeyboardTabReachesOkAndEnterSendsIt) {
    // The window is activated and the grid focused so that key presses reach the grid and go
    // through its shortcuts.
    auto editor = Open();
    manager_test::Activate(*editor);
    manager_test::FocusOn(*editor, "tvEventSources");
    Grid(*editor)->selectRow(0);
    // Insert opens the source editor on the grid; it is filled and accepted by keys too.
    OnNextModal([](QWidget& ADetail) {
        manager_test::FocusOn(ADetail, "cbChannel");
        Control<QComboBox>(ADetail, "cbChannel")->setCurrentIndex(1);
        manager_test::FocusOn(ADetail, "ebEventSourceName");
        QTest::keyClicks(QApplication::focusWidget(), "Print Spooler");
        manager_test::Press(Qt::Key_Return);
    });
    // Insert on the grid opens the new-source dialog. Channel index 1 produces "System", and
    // Return accepts, so a fourth row is appended.
    manager_test::Press(Qt::Key_Insert);
    ASSERT_EQ(Rows(*editor).size(), 4u);
    EXPECT_EQ(Rows(*editor).back(), "System/Print Spooler");

    // From the grid, Tab goes on to OK and Cancel and back round; Shift+Tab back to the grid.
    manager_test::FocusOn(*editor, "tvEventSources");
    // From the grid, Tab moves to OK and then Cancel. Shift+Tab from Cancel goes back through OK
    // to the grid.
    EXPECT_EQ(manager_test::TabWalk(Qt::Key_Tab, 2), (QStringList{"btnOK", "btnCancel"}));
    EXPECT_EQ(manager_test::TabWalk(Qt::Key_Tab, 2, Qt::ShiftModifier), (QStringList{"btnOK", "tvEventSources"}));
    // Enter in an edit sends nothing; on OK it sends the configuration.
    manager_test::FocusOn(*editor, "ebEndPointIP");
    // Return in an edit neither sends nor closes. Return on a focused OK does both, and the four
    // sources go out.
    manager_test::Press(Qt::Key_Return);
    EXPECT_EQ(PutCount(), 0u);
    manager_test::FocusOn(*editor, "btnOK");
    manager_test::Press(Qt::Key_Return);
    ASSERT_EQ(PutCount(), 1u);
    EXPECT_EQ(Sent().back().SourceList().Count(), 4);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(SvcConfigEdit, TheGridsKeysAndEnterOnCancelAsks) {
    auto editor = Open();
    manager_test::Activate(*editor);
    manager_test::FocusOn(*editor, "tvEventSources");
    Grid(*editor)->selectRow(1);
    Boxes.SetConfirmAnswer(false);
    // Delete on the focused grid asks the same question as the menu item. A no leaves the row, and
    // the second press, answered yes, removes it.
    manager_test::Press(Qt::Key_Delete);
    EXPECT_EQ(Boxes.Texts().back(), "Delete Event Source Backup Agent from channel System?");
    Boxes.SetConfirmAnswer(true);
    manager_test::Press(Qt::Key_Delete);
    EXPECT_EQ(Rows(*editor), (std::vector<std::string>{"Application/Payroll", "Application/Billing"}));

    manager_test::FocusOn(*editor, "tvEventSources");
    // Shift+F10 opens the grid's context menu as the active popup. Escape closes it before the
    // Cancel check.
    manager_test::Press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), editor->findChild<QMenu*>("ppmEventSources"));
    manager_test::Press(Qt::Key_Escape);

    Boxes.SetConfirmAnswer(false);
    manager_test::FocusOn(*editor, "btnCancel");
    // Return on a focused Cancel asks the same question as a click. Answering no keeps the window
    // open and sends nothing.
    manager_test::Press(Qt::Key_Return);
    EXPECT_EQ(Boxes.Texts().back(), "Cancel without saving?");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(PutCount(), 0u);
}

TEST_F(SvcConfigEdit, ItsControlsAreNamedAndItFitsItsScreenWithOkInView) {
    auto editor = Open();
    manager_test::Activate(*editor);
    // Each control must carry an accessible name that matches its own caption.
    manager_test::ExpectEveryControlNamedByItsOwnCaption(*editor);
    // Laid out 680 pixels high, it fits the 540 of a 2x screen as its page scrolls.
    EXPECT_LE(editor->height(), WindowRoom(editor.get()).height());
    EXPECT_LE(editor->minimumSizeHint().height(), 540 - WindowFrameAllowance().height());
    // FittedSize keeps the 520 width and cuts the 680 height to 500, the 540 screen less the frame
    // allowance.
    EXPECT_EQ(FittedSize(QSize(520, 680), QSize(960, 540) - WindowFrameAllowance()), QSize(520, 500));
    auto* ok = Control<QPushButton>(*editor, "btnOK");
    // OK's rectangle, mapped to editor coordinates, must lie wholly inside the window, so it is
    // reachable without resizing.
    EXPECT_TRUE(editor->rect().contains(QRect(ok->mapTo(editor.get(), QPoint(0, 0)), ok->size())));
}

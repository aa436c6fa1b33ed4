/*
 * Tests the Plinthar manager's main window and its grid model by finding Qt widgets by object
 * name. Each test builds a TfmMain, drives ribbon buttons and menu actions through RunCommand, and
 * answers the file and edit dialogs with handlers queued by OnNextDialog before the command runs.
 * Message boxes are caught by a TAnsweredBoxes object, which records each box's text and kind and
 * supplies the save-or-discard answer. The MainWindow fixture resets the manager settings before
 * each test. MainWindowUnsaved adds a shown window holding three messages, plus a copy of them on
 * disk, for the tests of changes not yet saved.
 */
#include "manager/PlintharManagerMain.h"
#include "manager/LogPane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "MainWindowFixture.h"
#include "ManagerTestSupport.h"
#include "core/FileLogger.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"
#include "manager/PlintharManagerConfig.h"
#include "platform/PlatformTestSupport.h"

using namespace manager_test;
using PlintharManagerMain::TGridDataSource;
namespace fs = std::filesystem;

namespace {

// Base fixture. The static helpers look widgets up by object name, so a renamed widget makes them
// return null at run time.
class MainWindow : public ::testing::Test {
protected:
    // Runs before every test so that a config file or form key left by an earlier test cannot
    // change what the window logs or remembers.
    void SetUp() override { ResetManagerSettings(); }

    // findChild returns nullptr when no tool button has that name, so a loop over names checks
    // with ASSERT_NE before using the result.
    static QToolButton* Button(TfmMain& AWindow, const char* AName) { return AWindow.findChild<QToolButton*>(AName); }
    // Picks AFileName in a file dialog; a dialog that refuses it is closed.
    static void ChooseFile(QDialog& ADialog, const std::string& AFileName) {
        // Only the dialogs opened by the save and load commands are passed here, and the cast
        // relies on them being QFileDialog objects.
        auto& dialog = static_cast<QFileDialog&>(ADialog);
        // Types the name as an operator would. With folder + "/messages", the save dialog yields
        // messages.xml, as SaveLoadAndTheRememberedFolder checks.
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(AFileName));
        ADialog.accept();  // public on QDialog, protected on QFileDialog
        // A dialog still shown after accept did not take the name. Rejecting it ends its modal
        // loop, so the command under test returns instead of waiting forever.
        if (dialog.isVisible()) {
            ADD_FAILURE() << dialog.objectName().toStdString() << " refused " << AFileName;
            dialog.reject();
        }
    }
    // The grid's model is a sorting proxy over the TGridDataSource (TheNumericColumnsSortByValue
    // casts it). Once the grid is sorted, view rows differ from record indices.
    static QTableView* Grid(TfmMain& AWindow) { return AWindow.findChild<QTableView*>("gMessages"); }

    // Binary mode keeps CR LF pairs and single bytes such as 0x80 exactly as written, so the
    // log-pane test can compare the bytes.
    static std::string ReadFile(const std::string& AFileName) {
        std::ifstream in(AFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The classes are Login, Audit and Backup, with categories 2, 0 and 1. Later tests rely on
    // these values: sorted descending by class, the records come out as 0, 2, 1, and record 1's
    // category 0 is the unchanged value in the unsaved tests. Each call returns a fresh list to
    // compare against.
    static TEventLogMessageList ThreeMessages() {
        TEventLogMessageList list;
        list.Add(MakeMessage("Login", 2, 0x00001000, "User bob logged on"));
        list.Add(MakeMessage("Audit", 0, 0x40001001, "Policy changed"));
        list.Add(MakeMessage("Backup", 1, 0xC003100F, "Backup failed"));
        return list;
    }
};

}  // namespace

// Removing the folder first makes the is_directory check prove that SetupConfigFile creates it.
// The file itself is only named, not written, so it must not exist afterwards.
TEST(SetupConfigFile, MakesTheFolderAndNamesTheFileInIt) {
    fs::remove_all(TPlintharManagerConfig::ConfigFolder());
    SetupConfigFile();
    EXPECT_TRUE(fs::is_directory(TPlintharManagerConfig::ConfigFolder()));
    EXPECT_EQ(ManagerConfigFile, TPlintharManagerConfig::ConfigFolder() + "/PlintharMangerConfig.xml");
    EXPECT_EQ(ManagerConfigFile,
              MachineRootFolder() + "/ProgramData/Brevasko/Plinthar/Manager/PlintharMangerConfig.xml");
    EXPECT_FALSE(fs::exists(ManagerConfigFile));
}

// Each case reads a cell twice, through GetValue with the column's item handle and through the
// model's data(), and both must give the same text. Category and message ID fall back to the
// decimal number when no text applies: 0x00001010 shows as 4112, and category 56 as "56". Message
// type 3 shows an empty text, while the type MakeMessage leaves shows "Information". Column 5 lies
// past the five columns and is read only through GetValue, which gives "".
TEST(GridDataSource, ShowsTheFiveColumnsAndNumbersOutsideTheTables) {
    TEventLogMessageList list;
    list.Add(MakeMessage("Login", 2, 0xC003100F, "User bob logged on"));
    list.Add(MakeMessage("", 56, 0x00001010, "odd numbers"));
    list.Add(MakeMessage("", -1, 7, ""));
    list[1].SetMessageType(3);
    const TGridDataSource source(&list);

    struct {
        int Row;
        int Column;
        std::string Text;
    } cases[] = {
        {0, TGridDataSource::colMsgClass, "Login"},
        {0, TGridDataSource::colMessageType, "Information"},
        {0, TGridDataSource::colCategory, TMessageFile::GetCategoryString(2)},
        {0, TGridDataSource::colMessageID, "Message ID 15"},
        {0, TGridDataSource::colLogMessage, "User bob logged on"},
        {0, 5, ""},
        {1, TGridDataSource::colMessageType, ""},
        {1, TGridDataSource::colCategory, "56"},
        {1, TGridDataSource::colMessageID, "4112"},
        {2, TGridDataSource::colCategory, "-1"},
        {2, TGridDataSource::colMessageID, "7"},
    };
    // Only columns below ColumnCount are also read through index() and data().
    for (const auto& c : cases) {
        EXPECT_EQ(source.GetValue(c.Row, source.GetItemHandle(c.Column)), c.Text) << c.Row << "/" << c.Column;
        if (c.Column < TGridDataSource::ColumnCount) {
            EXPECT_EQ(source.data(source.index(c.Row, c.Column)).toString().toStdString(), c.Text);
        }
    }
    EXPECT_EQ(source.GetRecordCount(), 3);
    EXPECT_EQ(source.headerData(4, Qt::Horizontal).toString(), "Log Message");
}

// The constructor copies the list, so the change to list[0] and the message added afterwards are
// not seen. AppendMessages then appends copies of the list's current two messages, giving 3 rows,
// with record 1 reading "changed".
TEST(GridDataSource, KeepsAPrivateCopyAndAppendsCopies) {
    TEventLogMessageList list;
    list.Add(MakeMessage("A", 0, 4096, "first"));
    TGridDataSource source(&list);
    list[0].SetMsgClass("changed");
    list.Add(MakeMessage("B", 0, 4096, "second"));
    EXPECT_EQ(source.Messages().Count(), 1);
    EXPECT_EQ(source.Messages()[0].MsgClass(), "A");

    source.AppendMessages(list);
    ASSERT_EQ(source.rowCount(), 3);
    EXPECT_EQ(source.Messages()[1].MsgClass(), "changed");
    // Appending its own list doubles it rather than running on forever.
    source.AppendMessages(source.Messages());
    EXPECT_EQ(source.rowCount(), 6);
    EXPECT_EQ(source.Messages()[5].LogMessage(), "second");

    // A null list pointer is accepted and gives zero records.
    EXPECT_EQ(TGridDataSource(nullptr).GetRecordCount(), 0);
}

// With no config file, the window logs that the file does not exist and then the default values.
// No User Name or Password line appears, unlike SummaryOfASettingsFile, where the file supplies
// them.
TEST_F(MainWindow, FirstStartLogsTheDefaultsAndRunsTheLoggerAtDebug) {
    auto window = MakeMainWindow();
    EXPECT_EQ(window->windowTitle(), "Windows Plinthar");
    EXPECT_EQ(window->findChild<QTabWidget*>("dxrMain")->currentWidget()->objectName(), "tabMain");
    EXPECT_FALSE(Button(*window, "btnSaveToFile")->isEnabled());
    EXPECT_EQ(Grid(*window)->model()->rowCount(), 0);
    // Lines reach the pane after a delay, so the test waits for the last summary line. The
    // comparison then requires exactly these four lines, in order.
    ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));
    EXPECT_EQ(LogLines(*window),
              (QStringList{
                  "INFO  - Manager Config File " + QString::fromStdString(ManagerConfigFile) + " does not exist",
                  "INFO  -   Log Level: Info",
                  "INFO  -   Rest Endpoint: ",
                  "INFO  -   Query Service On Startup: False",
              }));
    // The logger itself runs at level 5 on a first start, while the summary line reports Info.
    EXPECT_EQ(TFileLogger::CurrentLogLevel(), 5);
}

TEST_F(MainWindow, SummaryOfASettingsFile) {
    WriteManagerConfig(4321, 3, false, "bob", "secret");
    {
        // Level 3 admits no information line: the summary is not shown.
        auto window = MakeMainWindow();
        // A warning passes at level 3 and shows when the pane has caught up, so the equality check
        // proves that nothing else arrived before it.
        TFileLogger::Warn("marker");
        ASSERT_TRUE(WaitForLogLine(*window, "marker"));
        EXPECT_EQ(LogLines(*window), QStringList{"WARN  - marker"});
    }
    WriteManagerConfig(4321, 4, false, "bob", "secret");
    auto window = MakeMainWindow();
    ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));
    EXPECT_EQ(LogLines(*window),
              (QStringList{
                  "INFO  - Manager Config File " + QString::fromStdString(ManagerConfigFile) + " exists and is loaded",
                  "INFO  -   Log Level: Info",
                  "INFO  -   Rest Endpoint: https://127.0.0.1:4321",
                  "INFO  -   User Name: bob",
                  "INFO  -   Password: *****",
                  "INFO  -   Query Service On Startup: False",
              }));
}

// There is no line to wait for here, so a fixed 300 ms wait gives a fatal line the time it would
// need to arrive. At level 0 even Fatal is dropped.
TEST_F(MainWindow, LevelNoneShowsNoLineAtAll) {
    WriteManagerConfig(4200, 0);
    auto window = MakeMainWindow();
    TFileLogger::Fatal("not shown");
    QTest::qWait(300);
    EXPECT_TRUE(LogLines(*window).isEmpty());
}

TEST_F(MainWindow, LinesLoggedAfterTheWindowIsGoneReachNoFreedThread) {
    {
        // 200 lines are queued and the window is destroyed right after, while some of them may
        // still be on their way to the pane.
        auto window = MakeMainWindow();
        for (int i = 0; i < 200; ++i) TFileLogger::Info("line %d", i);
    }
    // The window closed its logger before freeing the reception thread; the
    // one left admits nothing and writes no file.
    TFileLogger::Fatal("after the window");
    // Once the window is gone, the logger is left at LOG_NONE with no file, so the fatal line goes
    // nowhere.
    EXPECT_EQ(TFileLogger::CurrentLogLevel(), LOG_NONE);
    EXPECT_EQ(TFileLogger::CurrentLogFile(), "");
}

TEST_F(MainWindow, TheRibbonCarriesItsCommandsWithIconsAndHints) {
    auto window = MakeMainWindow();
    struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
    } buttons[] = {
        {"btnConnect", "Query Simulator", "Query Simulator"},
        {"btnQueryBatches", "Terminate Batch", "Terminate Batch"},
        {"btnLogFile", "View Log File", "View Log File"},
        {"btnLoadFromFile", "Load From File", "Load From File"},
        {"btnSaveToFile", "Save To File", "Save To File"},
        {"btnSetMsgClass", "Set Msg Class", "Set Msg Class"},
        {"btnMessageType", "Set Message Type", "Set Message Type"},
        {"btnCategory", "Set Category", "Set User Defined Category"},
        {"btnMessageID", "Set Message ID", "Set Message ID On All Records"},
        {"btnManagerSettings", "Plinthar Manager Settings", "Plinthar Manager Settings"},
        {"btnServiceSettings", "Plinthar Service Settings", "Plinthar Service Settings"},
    };
    // Every command button must exist and carry its caption, its hint and an icon that renders at
    // 32 by 32.
    for (const auto& b : buttons) {
        QToolButton* button = Button(*window, b.Name);
        ASSERT_NE(button, nullptr) << b.Name;
        EXPECT_EQ(button->text(), b.Caption);
        EXPECT_EQ(button->toolTip(), b.Hint);
        EXPECT_FALSE(button->icon().pixmap(32, 32).isNull()) << b.Name;
    }
    QStringList captions;
    // The headers are read through the grid's model, the view's proxy, and must match the source's
    // five captions.
    for (int i = 0; i < 5; ++i) captions << Grid(*window)->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Msg. Class", "Message Type", "Category", "Message ID", "Log Message"}));
    // The Message Type column opens 171 pixels wide.
    EXPECT_EQ(Grid(*window)->columnWidth(1), 171);
    // The Send To submenu and the batch job item both exist and must both be hidden.
    EXPECT_FALSE(window->findChild<QMenu*>("ppmiSendTo")->menuAction()->isVisible());
    EXPECT_FALSE(window->findChild<QAction*>("ppmiBatchJob")->isVisible());
}

// At the window's smallest size every ribbon button still has the room its caption needs, on
// both tabs: a caption is never cut to "Quer…ator".
TEST_F(MainWindow, TheSmallestWindowKeepsEveryRibbonCaptionWhole) {
    auto window = MakeMainWindow();
    window->show();
    // The window clamps resize(1, 1) to its minimum, which the next check pins down as the larger
    // of minimumSizeHint and minimumSize.
    window->resize(1, 1);  // as far as the window lets itself be made small
    QApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSizeHint().expandedTo(window->minimumSize()));
    auto* ribbon = window->findChild<QTabWidget*>("dxrMain");
    for (const char* tab : {"tabMain", "tabSettings"}) {
        // Each tab is made current first, so its buttons are laid out at this size before they are
        // measured.
        ribbon->setCurrentWidget(window->findChild<QWidget*>(tab));
        QApplication::processEvents();
        for (QToolButton* button : window->findChild<QWidget*>(tab)->findChildren<QToolButton*>()) {
            // A button narrower than its size hint would cut its caption. The 72-pixel check below
            // is a further floor.
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString() << " at " << window->width() << " pixels";
            EXPECT_GE(button->width(), 72) << button->objectName().toStdString();
        }
    }
}

// SelectedRecordIndices maps the selected view rows through the sort to record indices, listed in
// view order rather than in the order the rows were selected.
TEST_F(MainWindow, SelectedRowsMapToRecordsInTheViewsOrder) {
    auto window = MakeMainWindow();
    ShowAndSelect(*window, ThreeMessages(), {});
    // Sorted by "Msg. Class" descending: Login, Backup, Audit = records 0, 2, 1.
    Grid(*window)->sortByColumn(TGridDataSource::colMsgClass, Qt::DescendingOrder);
    // View row 2 is Audit (record 1) and view row 1 is Backup (record 2). They are selected as 2
    // then 1, yet the result is {2, 1} because row 1 comes first in the view.
    for (const int row : {2, 1})
        Grid(*window)->selectionModel()->select(Grid(*window)->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(window->SelectedRecordIndices(), (std::vector<int>{2, 1}));

    // Select All then gives every record in view order: Login 0, Backup 2, Audit 1.
    RunCommand([&] { window->findChild<QAction*>("ppmiSelectAll")->trigger(); });
    EXPECT_EQ(window->SelectedRecordIndices(), (std::vector<int>{0, 2, 1}));
}

TEST_F(MainWindow, EditNeedsExactlyOneSelectedRow) {
    TAnsweredBoxes boxes;
    auto window = MakeMainWindow();
    // Selecting no row and selecting two rows each get the same box, and each leaves the list and
    // the disabled Save To File as they were.
    for (const std::vector<int>& rows : {std::vector<int>{}, std::vector<int>{0, 2}}) {
        ShowAndSelect(*window, ThreeMessages(), rows);
        RunCommand([&] { window->findChild<QAction*>("ppmiEdit")->trigger(); });
    }
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"You must select a message.", "You must select a message."}));
    EXPECT_EQ(window->DataSource().Messages(), ThreeMessages());
    EXPECT_FALSE(Button(*window, "btnSaveToFile")->isEnabled());
}

// Selecting view rows 1 to 3 of the sorted grid must change records 0, 2 and 1. It must leave
// record 3, shown in view row 0, as it was.
TEST_F(MainWindow, SetCategoryChangesExactlyTheSelectedRecordsOfASortedView) {
    auto window = MakeMainWindow();
    TEventLogMessageList list = ThreeMessages();
    list.Add(MakeMessage("Zeta", 3, 4096, "untouched"));
    ShowAndSelect(*window, list, {});
    // Descending by "Msg. Class": Zeta, Login, Backup, Audit = records 3, 0, 2, 1.
    Grid(*window)->sortByColumn(TGridDataSource::colMsgClass, Qt::DescendingOrder);
    for (const int row : {1, 2, 3})
        Grid(*window)->selectionModel()->select(Grid(*window)->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    OnNextDialog([](QDialog& ADialog) {
        // Combo index 7 becomes category 7, as the checks on records 0 to 2 show.
        ADialog.findChild<QComboBox*>("cbCategory")->setCurrentIndex(7);
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { Button(*window, "btnCategory")->click(); });

    const TEventLogMessageList& messages = window->DataSource().Messages();
    for (const int record : {0, 1, 2}) EXPECT_EQ(messages[record].Category(), 7) << record;
    EXPECT_EQ(messages[3].Category(), 3);
    // View row 1 is record 0, whose category cell now reads category 7's text, so the change
    // reached the view through the model.
    EXPECT_EQ(Grid(*window)->model()->index(1, TGridDataSource::colCategory).data().toString().toStdString(),
              TMessageFile::GetCategoryString(7));
    EXPECT_TRUE(Button(*window, "btnSaveToFile")->isEnabled());
}

// New appends after the last record. Edit opens its dialog filled from the record behind the
// selected view row and writes back to that record only.
TEST_F(MainWindow, NewAppendsAndEditReplacesTheRecordOfTheSelectedRow) {
    auto window = MakeMainWindow();
    ShowAndSelect(*window, ThreeMessages(), {});
    OnNextDialog([](QDialog& ADialog) {
        ADialog.findChild<QLineEdit*>("ebLogMessage")->setText("a new message");
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { window->findChild<QAction*>("ppmiNew")->trigger(); });
    ASSERT_EQ(window->DataSource().Messages().Count(), 4);
    EXPECT_EQ(window->DataSource().Messages()[3].LogMessage(), "a new message");
    EXPECT_TRUE(Button(*window, "btnSaveToFile")->isEnabled());

    // Sorted by "Log Message", view row 1 is "Backup failed", record 2.
    Grid(*window)->sortByColumn(TGridDataSource::colLogMessage, Qt::AscendingOrder);
    Grid(*window)->selectionModel()->select(Grid(*window)->model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    OnNextDialog([](QDialog& ADialog) {
        // The dialog opens filled with the selected record's text.
        EXPECT_EQ(ADialog.findChild<QLineEdit*>("ebLogMessage")->text(), "Backup failed");
        ADialog.findChild<QLineEdit*>("ebLogMessage")->setText("Backup retried");
        QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    RunCommand([&] { window->findChild<QAction*>("ppmiEdit")->trigger(); });
    EXPECT_EQ(window->DataSource().Messages()[2].LogMessage(), "Backup retried");
    // The class is untouched, so the edit changed only the text the dialog changed.
    EXPECT_EQ(window->DataSource().Messages()[2].MsgClass(), "Backup");
}

TEST_F(MainWindow, CancelledDialogsChangeNothing) {
    auto window = MakeMainWindow();
    ShowAndSelect(*window, ThreeMessages(), {0, 1, 2});
    // Each Set command, and then New, is cancelled in turn with all three rows selected. None of
    // them may change a record or enable Save To File.
    for (const char* name : {"btnSetMsgClass", "btnMessageType", "btnCategory", "btnMessageID"}) {
        OnNextDialog([](QDialog& ADialog) { ADialog.reject(); });
        RunCommand([&] { Button(*window, name)->click(); });
    }
    OnNextDialog([](QDialog& ADialog) { ADialog.reject(); });
    RunCommand([&] { window->findChild<QAction*>("ppmiNew")->trigger(); });
    EXPECT_EQ(window->DataSource().Messages(), ThreeMessages());
    EXPECT_FALSE(Button(*window, "btnSaveToFile")->isEnabled());
}

// Takes the remembered folder through a cancelled open, a save, a load and a failing load, each
// through the real file dialogs answered by ChooseFile.
TEST_F(MainWindow, SaveLoadAndTheRememberedFolder) {
    TAnsweredBoxes boxes;
    const std::string folder = MakeTestFolder("plinthar-main-files");
    auto window = MakeMainWindow();
    ShowAndSelect(*window, ThreeMessages(), {});

    // Cancelling the open dialog keeps the remembered folder as it was.
    OnNextDialog([](QDialog& ADialog) { ADialog.reject(); });
    RunCommand([&] { Button(*window, "btnLoadFromFile")->click(); });
    // A cancelled open writes no FileDir form key, so the key stays as the reset in SetUp left it.
    EXPECT_EQ(TUtilities::GetFormKey("Main", "FileDir"), "");

    // Save To File starts disabled for an unchanged list, so it is enabled by hand to reach the
    // save dialog.
    Button(*window, "btnSaveToFile")->setEnabled(true);
    OnNextDialog([&](QDialog& ADialog) {
        EXPECT_EQ(ADialog.objectName(), "sdMain");
        ChooseFile(ADialog, folder + "/messages");
    });
    RunCommand([&] { Button(*window, "btnSaveToFile")->click(); });
    // A successful save disables Save To File again.
    EXPECT_FALSE(Button(*window, "btnSaveToFile")->isEnabled());
    TEventLogMessageList saved;
    saved.LoadFromFile(folder + "/messages.xml");  // the default suffix was added
    EXPECT_EQ(saved, ThreeMessages());

    // Loading replaces the grid, remembers the folder and leaves Save To File as it was.
    window->ShowMessages(nullptr);
    Button(*window, "btnSaveToFile")->setEnabled(true);
    OnNextDialog([&](QDialog& ADialog) {
        EXPECT_EQ(ADialog.objectName(), "odMain");
        ChooseFile(ADialog, folder + "/messages.xml");
    });
    RunCommand([&] { Button(*window, "btnLoadFromFile")->click(); });
    EXPECT_EQ(window->DataSource().Messages(), ThreeMessages());
    // The chosen file's folder is stored under the Main form's FileDir key.
    EXPECT_EQ(TUtilities::GetFormKey("Main", "FileDir"), folder);
    EXPECT_TRUE(Button(*window, "btnSaveToFile")->isEnabled());

    // A file that is no message list: the error box, and the grid keeps its rows.
    std::ofstream(folder + "/broken.xml") << "<EventLogMessages><unclosed>";
    OnNextDialog([&](QDialog& ADialog) {
        // The open dialog starts in the remembered folder.
        EXPECT_EQ(static_cast<QFileDialog&>(ADialog).directory().absolutePath().toStdString(), folder);
        ChooseFile(ADialog, folder + "/broken.xml");
    });
    RunCommand([&] { Button(*window, "btnLoadFromFile")->click(); });
    // Only the load error box is shown. No override cursor is left behind after the failed load.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(window->DataSource().Messages(), ThreeMessages());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ---- Changes not saved

const std::string CloseQuestion = "The message list has changes that are not saved. Save them before closing?";
// The tests below compare these two question texts whole. Closing and loading over changes not
// saved each ask their own question.
const std::string LoadQuestion =
    "The message list has changes that are not saved. Save them before loading another list?";

// Each test here starts with a shown window listing three unchanged messages, with three.xml on
// disk holding the same list.
class MainWindowUnsaved : public MainWindow {
protected:
    // three.xml is written before the window is made, so the load tests have a known file to open.
    // The window is shown because the close tests check its visibility.
    void SetUp() override {
        MainWindow::SetUp();
        Folder = MakeTestFolder("plinthar-main-unsaved");
        ThreeMessages().SaveToFile(Folder + "/three.xml");
        Window = MakeMainWindow();
        Window->show();
        ShowAndSelect(*Window, ThreeMessages(), {});
    }
    // Appends one message through New, as the operator does.
    void AddMessage(const char* AText) {
        // AText is captured by value because the handler runs later, when the New dialog opens
        // inside RunCommand.
        OnNextDialog([AText](QDialog& ADialog) {
            ADialog.findChild<QLineEdit*>("ebLogMessage")->setText(AText);
            QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        RunCommand([&] { Window->findChild<QAction*>("ppmiNew")->trigger(); });
        // On failure this fatal assertion ends only this helper, not the calling test.
        ASSERT_TRUE(Window->HasUnsavedChanges());
    }
    // Sets the category of the selected rows to ACategory through the ribbon.
    void SetCategory(int ACategory) {
        // The combo index is used as the category number, which the tests then compare with
        // Category().
        OnNextDialog([ACategory](QDialog& ADialog) {
            ADialog.findChild<QComboBox*>("cbCategory")->setCurrentIndex(ACategory);
            QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        RunCommand([&] { Button(*Window, "btnCategory")->click(); });
    }
    // Loads AFile through Load From File, choosing it when the open dialog shows.
    void Load(const std::string& AFile) {
        // Expects the open dialog to be the first dialog shown. When the question is answered with
        // Save, the save dialog comes first, and LoadOverChangesAsksFirst uses a nested handler
        // instead.
        OnNextDialog([AFile](QDialog& ADialog) {
            EXPECT_EQ(ADialog.objectName(), "odMain");
            ChooseFile(ADialog, AFile);
        });
        RunCommand([&] { Button(*Window, "btnLoadFromFile")->click(); });
    }
    // Whether a close request closes the window, as a click on its close box does.
    bool Close() {
        bool closed = false;
        // close() runs the window's close handling, including the question. It returns false when
        // that handling refuses the close.
        RunCommand([&] { closed = Window->close(); });
        return closed;
    }
    // Gives the kinds of the recorded boxes in the order they were shown.
    std::vector<TMessageBoxKind> Kinds() const {
        std::vector<TMessageBoxKind> kinds;
        for (const auto& box : Boxes.Boxes()) kinds.push_back(box.Kind);
        return kinds;
    }

    // Declared before Window, so it is destroyed after it. The recorder therefore outlives the
    // window and any box the window shows while closing.
    TAnsweredBoxes Boxes;
    std::string Folder;
    std::unique_ptr<TfmMain> Window;
};

TEST_F(MainWindowUnsaved, NothingUnsavedClosesWithoutAQuestion) {
    // Without a question box, close() succeeds at once and hides the window.
    EXPECT_FALSE(Window->HasUnsavedChanges());
    EXPECT_TRUE(Close());
    EXPECT_TRUE(Boxes.Boxes().empty());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(MainWindowUnsaved, CloseWithChangesAsksAndDoesWhatTheAnswerSays) {
    struct {
        const char* Name;
        TSaveChoice Answer;
        bool ChooseAFile;  // in the save dialog, when it shows
        bool Closed;
        bool Saved;
    } cases[] = {
        {"Cancel keeps working", TSaveChoice::scCancel, false, false, false},
        {"Discard closes", TSaveChoice::scDiscard, false, true, false},
        {"Save saves, then closes", TSaveChoice::scSave, true, true, true},
        {"Save, then the save dialog cancelled, keeps working", TSaveChoice::scSave, false, false, false},
    };
    // Each case answers the close question differently, and for Save either names a file or
    // cancels the save dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh window per case keeps one case's closed window from carrying into the next.
        // Reassigning Window destroys the previous one.
        Window = MakeMainWindow();
        Window->show();
        ShowAndSelect(*Window, ThreeMessages(), {});
        AddMessage("typed, not saved");
        // Boxes shown while adding the message are cleared, so only the close question is counted.
        Boxes.Clear();
        Boxes.SetSaveAnswer(c.Answer);
        const std::string file = Folder + "/saved-on-close.xml";
        // The file is removed so that its existence afterwards proves this case wrote it.
        fs::remove(file);
        // Only a Save answer opens the save dialog.
        if (c.Answer == TSaveChoice::scSave)
            OnNextDialog([&](QDialog& ADialog) {
                EXPECT_EQ(ADialog.objectName(), "sdMain");
                if (c.ChooseAFile)
                    ChooseFile(ADialog, file);
                else
                    ADialog.reject();
            });
        // In every case exactly one question is asked and the list keeps its four messages. The
        // changes stay unsaved unless the file was written.
        EXPECT_EQ(Close(), c.Closed);
        EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{CloseQuestion});
        EXPECT_EQ(Kinds(), std::vector<TMessageBoxKind>{TMessageBoxKind::mbSaveQuestion});
        EXPECT_EQ(Window->isVisible(), !c.Closed);
        EXPECT_EQ(Window->DataSource().Messages().Count(), 4);
        EXPECT_EQ(fs::exists(file), c.Saved);
        if (c.Saved) {
            TEventLogMessageList saved;
            saved.LoadFromFile(file);
            EXPECT_EQ(saved, Window->DataSource().Messages());
        }
        EXPECT_EQ(Window->HasUnsavedChanges(), !c.Saved);
    }
}

// A save that fails shows its error and the window stays, with the list as it was.
TEST_F(MainWindowUnsaved, ASaveOnCloseThatFailsKeepsTheWindow) {
    TEventLogMessageList big;
    // 100 messages of 100 characters each are well over the 4 KiB limit, so the write fails
    // partway through.
    for (int i = 0; i < 100; ++i) big.Add(MakeMessage("Bulk", 0, 4096, std::string(100, 'x')));
    Window->ShowMessages(&big);
    AddMessage("typed, not saved");
    Boxes.SetSaveAnswer(TSaveChoice::scSave);
    const std::string file = Folder + "/full.xml";
    OnNextDialog([&](QDialog& ADialog) { ChooseFile(ADialog, file); });
    {
        // Every write past 4 KiB fails, as on a disk that is full.
        plat_test::FileSizeLimit limit(4096);
        // The failed save makes close() return false, so the window stays open.
        EXPECT_FALSE(Close());
    }
    ASSERT_EQ(Kinds(), (std::vector<TMessageBoxKind>{TMessageBoxKind::mbSaveQuestion, TMessageBoxKind::mbError}));
    // The error text names the file in quotes, followed by the cause.
    EXPECT_EQ(Boxes.Texts()[1], "Cannot create file \"" + file + "\". File too large");
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->HasUnsavedChanges());
    EXPECT_EQ(Window->DataSource().Messages().Count(), 101);
}

TEST_F(MainWindowUnsaved, LoadOverChangesAsksFirst) {
    TEventLogMessageList other;
    other.Add(MakeMessage("Other", 1, 4096, "from the other file"));
    // A one-message list on disk, so that each load below can be told apart from the three-message
    // list.
    other.SaveToFile(Folder + "/other.xml");

    // Cancel: no open dialog, the edited list stays.
    AddMessage("typed, not saved");
    Boxes.SetSaveAnswer(TSaveChoice::scCancel);
    bool opened = false;
    // The timer polls every 5 ms for a modal dialog and rejects it. An open dialog shown after
    // Cancel would therefore set opened instead of blocking the command.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    watch.start();
    RunCommand([&] { Button(*Window, "btnLoadFromFile")->click(); });
    watch.stop();
    EXPECT_FALSE(opened);
    // Only the load question was shown.
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{LoadQuestion});
    EXPECT_EQ(Window->DataSource().Messages().Count(), 4);
    EXPECT_TRUE(Window->HasUnsavedChanges());

    // Discard: the file replaces the list, which then holds nothing unsaved.
    Boxes.Clear();
    Boxes.SetSaveAnswer(TSaveChoice::scDiscard);
    // With Discard no save dialog shows, so Load's handler meets the open dialog directly.
    Load(Folder + "/other.xml");
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{LoadQuestion});
    EXPECT_EQ(Window->DataSource().Messages(), other);
    EXPECT_FALSE(Window->HasUnsavedChanges());

    // Save: the save dialog first, then the open dialog.
    AddMessage("typed again");
    Boxes.Clear();
    Boxes.SetSaveAnswer(TSaveChoice::scSave);
    // A copy of the edited list, taken before the load replaces it, to compare with what the save
    // wrote.
    const TEventLogMessageList edited = Window->DataSource().Messages();
    OnNextDialog([&](QDialog& ADialog) {
        EXPECT_EQ(ADialog.objectName(), "sdMain");
        ChooseFile(ADialog, Folder + "/edited.xml");
        // This handler is registered only once the save dialog is up, so it can only catch a
        // dialog shown after that, which proves that save comes before open.
        OnNextDialog([&](QDialog& AOpen) {
            EXPECT_EQ(AOpen.objectName(), "odMain");
            ChooseFile(AOpen, Folder + "/three.xml");
        });
    });
    RunCommand([&] { Button(*Window, "btnLoadFromFile")->click(); });
    EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{LoadQuestion});
    TEventLogMessageList saved;
    saved.LoadFromFile(Folder + "/edited.xml");
    EXPECT_EQ(saved, edited);
    EXPECT_EQ(Window->DataSource().Messages(), ThreeMessages());
    EXPECT_FALSE(Window->HasUnsavedChanges());

    // Nothing unsaved: no question.
    Boxes.Clear();
    // The list was just loaded and not changed, so no question comes.
    Load(Folder + "/other.xml");
    EXPECT_TRUE(Boxes.Boxes().empty());
    EXPECT_EQ(Window->DataSource().Messages(), other);
}

// What counts as a change not saved: a command that changed a message; a save or a load
// ends it, a load that fails does not.
TEST_F(MainWindowUnsaved, OnlyACommandThatChangedAMessageLeavesChangesUnsaved) {
    // A Set with no row selected, and a Set to the value the rows have, change nothing.
    SetCategory(5);
    // SetUp selected no rows, so SetCategory(5) touched no record.
    EXPECT_FALSE(Window->HasUnsavedChanges());
    EXPECT_TRUE(Button(*Window, "btnSaveToFile")->isEnabled()) << "enabled by every Set, as before";
    ShowAndSelect(*Window, ThreeMessages(), {1});
    // Record 1 (Audit) already has category 0, the value it is set to.
    SetCategory(ThreeMessages()[1].Category());
    EXPECT_FALSE(Window->HasUnsavedChanges());

    // An edit accepted as it came changes nothing; one that changed the text does.
    const auto edit = [&](const char* AText) {
        // A null text accepts the dialog as it was filled.
        OnNextDialog([AText](QDialog& ADialog) {
            if (AText) ADialog.findChild<QLineEdit*>("ebLogMessage")->setText(AText);
            QTest::mouseClick(ADialog.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        RunCommand([&] { Window->findChild<QAction*>("ppmiEdit")->trigger(); });
    };
    edit(nullptr);
    EXPECT_FALSE(Window->HasUnsavedChanges());
    // The close succeeds without a box. The window object lives on in Window, so it can be shown
    // again.
    EXPECT_TRUE(Close()) << "nothing to ask about";
    EXPECT_TRUE(Boxes.Boxes().empty());

    Window->show();
    edit("Policy changed again");
    EXPECT_TRUE(Window->HasUnsavedChanges());

    // A load that fails keeps the list and its changes.
    std::ofstream(Folder + "/broken.xml") << "<EventLogMessages><unclosed>";
    // Discard answers the question before the load, and the load then fails on the unclosed file.
    Boxes.SetSaveAnswer(TSaveChoice::scDiscard);
    Load(Folder + "/broken.xml");
    EXPECT_EQ(Kinds(), (std::vector<TMessageBoxKind>{TMessageBoxKind::mbSaveQuestion, TMessageBoxKind::mbError}));
    EXPECT_TRUE(Window->HasUnsavedChanges());
    EXPECT_EQ(Window->DataSource().Messages()[1].LogMessage(), "Policy changed again");

    // A Set on selected rows that gives one of them another value is a change; a save ends it.
    ShowAndSelect(*Window, ThreeMessages(), {0, 1});
    // Record 0's category 2 is also given to record 1, whose category was 0, so one of the two
    // selected records changes.
    SetCategory(ThreeMessages()[0].Category());
    EXPECT_TRUE(Window->HasUnsavedChanges());
    OnNextDialog([&](QDialog& ADialog) { ChooseFile(ADialog, Folder + "/set.xml"); });
    // The Set enabled Save To File. Saving ends the unsaved state, so the close afterwards asks
    // nothing.
    RunCommand([&] { Button(*Window, "btnSaveToFile")->click(); });
    EXPECT_FALSE(Window->HasUnsavedChanges());
    Boxes.Clear();
    EXPECT_TRUE(Close());
    EXPECT_TRUE(Boxes.Boxes().empty());
}

// The pane is cleared first, so only the two written lines are saved. The file's longer previous
// contents must be gone afterwards, which shows that the save replaces the file rather than
// writing over its start.
TEST_F(MainWindow, TheLogPaneSavesAsAnsiWithCrLfAndClears) {
    const std::string file = MakeTestFolder("plinthar-main-log") + "/console.log";
    std::ofstream(file) << "older and longer contents than the pane's";
    auto window = MakeMainWindow();
    ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));
    RunCommand([&] { window->findChild<QAction*>("ppmiClearLog")->trigger(); });
    window->WriteLogLine("first line");
    window->WriteLogLine("price 5 \xE2\x82\xAC");  // the euro sign is 0x80 in Windows-1252

    OnNextDialog([&](QDialog& ADialog) {
        EXPECT_EQ(ADialog.objectName(), "sdLog");
        ChooseFile(ADialog, file);
    });
    RunCommand([&] { window->findChild<QAction*>("ppmiSaveLogToFile")->trigger(); });
    // Each line ends in CR LF, the UTF-8 euro sign is written as the single byte 0x80, and no
    // trace of the older text is left.
    EXPECT_EQ(ReadFile(file), "first line\r\nprice 5 \x80\r\n");

    RunCommand([&] { window->findChild<QAction*>("ppmiClearLog")->trigger(); });
    // Clear Log leaves the pane with no lines.
    EXPECT_TRUE(window->findChild<TLogPane*>("memLog")->Lines().isEmpty());
}

// The pane shows the newest line as lines come, however the window was made larger and
// smaller meanwhile, unless the operator has scrolled up to read; scrolled back to the end,
// it follows again.
TEST_F(MainWindow, TheLogPaneFollowsNewLinesUnlessScrolledUp) {
    auto window = MakeMainWindow();
    ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));
    auto* pane = window->findChild<TLogPane*>("memLog");
    QScrollBar* bar = pane->verticalScrollBar();
    // Each batch is followed by Flush and an event pass, so the view has settled before it is
    // read.
    const auto write = [&](const char* AText, int ACount) {
        for (int i = 0; i < ACount; ++i) window->WriteLogLine(AText + std::to_string(i));
        pane->Flush();
        QApplication::processEvents();
    };
    // Reads the block at the viewport's bottom-left, 4 pixels in from its edges, which is the last
    // line the operator can see.
    const auto newestInView = [&] {
        return pane->cursorForPosition(QPoint(4, pane->viewport()->height() - 4)).block().text().toStdString();
    };
    window->show();
    const QSize normal = window->size();
    // 40 lines are more than the pane shows at the normal size, so following them means scrolling.
    write("before ", 40);
    EXPECT_EQ(newestInView(), "before 39");

    // Made large enough to hold every line and small again, as maximizing and restoring does.
    for (const auto& resize : {std::function<void()>([&] { window->resize(normal.width(), 2000); }),
                               std::function<void()>([&] { window->showMaximized(); })}) {
        // Grows the window, once by a tall resize and once by showMaximized, then returns it to
        // normal. The 30 lines that follow must leave the bar at its maximum and "after 29" in
        // view.
        resize();
        QApplication::processEvents();
        window->showNormal();
        window->resize(normal);
        QApplication::processEvents();
        write("after ", 30);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(newestInView(), "after 29");
    }

    // Scrolled up to read: the view stays where the operator put it, whatever arrives.
    bar->setValue(bar->maximum() - 20);
    const int reading = bar->value();
    write("while reading ", 30);
    window->resize(normal.width(), normal.height() + 40);
    QApplication::processEvents();
    window->resize(normal);
    QApplication::processEvents();
    // Neither the new lines nor growing and shrinking the window moved the bar.
    EXPECT_EQ(bar->value(), reading);

    // Back at the end: the pane follows again.
    bar->setValue(bar->maximum());
    write("caught up ", 5);
    EXPECT_EQ(newestInView(), "caught up 4");
}

// A disk that fills up while a file is saved over keeps the old file whole; the error box
// names the file and the cause.
TEST_F(MainWindow, SavesOverAFileReplaceItWholeOrNotAtAll) {
    TAnsweredBoxes boxes;
    const std::string folder = MakeTestFolder("plinthar-main-full");
    auto window = MakeMainWindow();
    ASSERT_TRUE(WaitForLogLine(*window, "  Query Service On Startup: False"));
    TEventLogMessageList big;
    for (int i = 0; i < 100; ++i) big.Add(MakeMessage("Bulk", 0, 4096, std::string(100, 'x')));
    window->ShowMessages(&big);
    // 100 lines of 100 characters give the log pane more than 4 KiB to save as well.
    for (int i = 0; i < 100; ++i) window->WriteLogLine(std::string(100, 'y'));

    const struct {
        // Each entry is a save command, tried against a file that already holds old contents.
        const char* Command;  // a ribbon button, else a log-pane menu item
        bool Button;
        std::string File;
    } saves[] = {{"btnSaveToFile", true, folder + "/keep.xml"}, {"ppmiSaveLogToFile", false, folder + "/keep.log"}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.Command);
        // A small old file, under the limit, whose bytes must survive the failed save.
        const std::string old = "<EventLogMessages><EventLogMessage LogMessage=\"old\"/></EventLogMessages>";
        std::ofstream(save.File) << old;
        boxes.Clear();
        OnNextDialog([&](QDialog& ADialog) { ChooseFile(ADialog, save.File); });
        {
            // Every write past 4 KiB fails, as on a disk that is full.
            plat_test::FileSizeLimit limit(4096);
            RunCommand([&] {
                if (save.Button) {
                    // Enabled by hand, so the click reaches the save dialog whatever state
                    // ShowMessages left the button in.
                    Button(*window, save.Command)->setEnabled(true);
                    Button(*window, save.Command)->click();
                } else {
                    window->findChild<QAction*>(save.Command)->trigger();
                }
            });
        }
        // Exactly one box is shown, naming the file and the cause.
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Cannot create file \"" + save.File + "\". File too large"});
        EXPECT_EQ(ReadFile(save.File), old);
        // Only the old file remains in the folder, so no partial or extra file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        fs::remove(save.File);
    }
    // The failed save leaves Save To File enabled, as it was set before the click.
    EXPECT_TRUE(Button(*window, "btnSaveToFile")->isEnabled()) << "nothing was saved";
}

TEST_F(MainWindow, TheLogMessageHintNamesSeverityFacilityAndCode) {
    auto window = MakeMainWindow();
    TEventLogMessageList list;
    list.Add(MakeMessage("", 0, 4096, ""));
    list.Add(MakeMessage("", 0, 0xC003100F, ""));
    window->ShowMessages(&list);
    // 4096 is 0x1000, shown with Success severity and the System facility. For 0xC003100F the hint
    // gives Error, IO and the low four hex digits 0x100F as the code.
    EXPECT_EQ(window->colLogMessageGetCellHint(0), "Severity: Success. Facility: System. Facility Code: 0x1000.");
    EXPECT_EQ(window->colLogMessageGetCellHint(1), "Severity: Error. Facility: IO. Facility Code: 0x100F.");
    // A row index outside the list gives an empty hint.
    EXPECT_EQ(window->colLogMessageGetCellHint(-1), "");
}

// Port 1 has no listener, so the start-up query fails. Hiding and showing the window again must
// not start a second query.
TEST_F(MainWindow, TheStartUpQueryRunsOnceWhenTheSettingsAskForIt) {
    TAnsweredBoxes boxes;
    // Nothing listens on the port: the query fails with its error line.
    WriteManagerConfig(1, 5, true);
    auto window = MakeMainWindow();
    window->show();
    // The connection error line shows that the query ran after the first show.
    ASSERT_TRUE(WaitForLogLine(*window, "(Connection refused)"));
    EXPECT_TRUE(LogLines(*window).join('\n').contains("Error retreiving config. Error Code -1: Failed to connect"));
    window->hide();
    window->show();
    // 1.5 s gives a second query, had the second show started one, time to log its line.
    QTest::qWait(1500);
    EXPECT_EQ(LogLines(*window).filter("Retrieving configuration info").size(), 1);
    // The status bar shows the endpoint the query used, built from the configured port.
    EXPECT_EQ(window->findChild<QLabel*>("sbMainPanel0")->text(), "Current Endpoint = http://127.0.0.1:1");
}

TEST_F(MainWindow, TheNumericColumnsSortByValue) {
    TEventLogMessageList list;
    // The values are chosen so that numeric and text order differ. Categories 100000, 99999 and 7
    // sort ascending as records 2, 1, 0, while as texts "100000" < "7" < "99999" would give 0, 2,
    // 1.
    list.Add(MakeMessage("a", 100000, 100000, "first"));
    list.Add(MakeMessage("b", 99999, 4096, "second"));
    list.Add(MakeMessage("c", 7, 99999, "third"));
    list[0].SetMessageType(16);  // Audit Failure
    list[1].SetMessageType(2);   // Warning
    list[2].SetMessageType(4);   // Information
    auto window = MakeMainWindow();
    ShowAndSelect(*window, list, {});
    auto* grid = window->findChild<QTableView*>("gMessages");
    const auto viewOrder = [&] {
        auto* sorted = qobject_cast<QSortFilterProxyModel*>(grid->model());
        std::vector<int> records;
        // Maps each view row back through the proxy to its record index.
        for (int row = 0; row < sorted->rowCount(); ++row) records.push_back(sorted->mapToSource(sorted->index(row, 0)).row());
        return records;
    };
    struct {
        int Column;
        Qt::SortOrder Order;
        std::vector<int> Records;
    } cases[] = {
        {TGridDataSource::colCategory, Qt::AscendingOrder, {2, 1, 0}},
        {TGridDataSource::colCategory, Qt::DescendingOrder, {0, 1, 2}},
        {TGridDataSource::colMessageID, Qt::AscendingOrder, {1, 2, 0}},
        {TGridDataSource::colMessageType, Qt::AscendingOrder, {1, 2, 0}},
        // Texts still sort as texts, whatever their case.
        {TGridDataSource::colLogMessage, Qt::AscendingOrder, {0, 1, 2}},
    };
    // Message IDs 100000, 4096 and 99999 sort ascending as records 1, 2, 0, and message types 16,
    // 2 and 4 sort as 1, 2, 0 by value.
    for (const auto& c : cases) {
        grid->sortByColumn(c.Column, c.Order);
        EXPECT_EQ(viewOrder(), c.Records) << c.Column << "/" << c.Order;
    }
}

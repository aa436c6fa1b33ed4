#pragma once
// The console's main window: a ribbon of commands, the message grid over a
// private copy of the message list, the log pane that shows the console's own
// log lines, and the commands that talk to the writer service.
//
// The grid's rows are addressed by their index in the data source's list (the
// "record index"), whatever order the view sorts them in:
//   view row 0 (sorted by "Category") -> proxy -> record index 7 -> Messages()[7]

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EventLogMessage.h"
#include "manager/ColumnTableModel.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class TLogPane;
class TLogReceptionThread;
class TPlintharServiceConfig;

// Makes the console's configuration folder when it is missing and sets
// ManagerConfigFile to "PlintharMangerConfig.xml" in it; the file itself is
// not created.
void SetupConfigFile();

namespace PlintharManagerMain {

// The message grid's data source: five read-only columns over its own copy of
// a message list.
class TGridDataSource : public TColumnTableModel {
    Q_OBJECT

public:
    enum TColumn { colMsgClass, colMessageType, colCategory, colMessageID, colLogMessage, ColumnCount };

    // A deep copy of AList; an empty list for none.
    explicit TGridDataSource(const TEventLogMessageList* AList = nullptr, QObject* AParent = nullptr);
    // Takes a list its caller has no further use for, saving the copy.
    explicit TGridDataSource(TEventLogMessageList&& AList, QObject* AParent = nullptr);

    TEventLogMessageList& Messages() { return FList; }
    const TEventLogMessageList& Messages() const { return FList; }

    int GetRecordCount() const { return FList.Count(); }
    int GetItemHandle(int AItemIndex) const { return AItemIndex; }
    // The cell text; empty for an item handle outside the columns. A category
    // or message identifier outside the message file's tables shows as its
    // number, as a message loaded from a file may hold any value.
    std::string GetValue(int ARecordHandle, int AItemHandle) const { return ColumnText(ARecordHandle, AItemHandle); }
    // FList followed by copies of AList's messages.
    void AppendMessages(const TEventLogMessageList& AList);

    // Announces that messages of FList were changed in place.
    void DataChanged() { RecordsChanged(); }

protected:
    int RecordCount() const override { return FList.Count(); }

private:
    void DefineColumns();

    TEventLogMessageList FList;
};

}  // namespace PlintharManagerMain

class TfmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfmMain(QWidget* AOwner = nullptr);
    ~TfmMain() override;

    // ---- Start-up and the configuration summary
    static int ReadConfiguredLogLevel();
    static bool ReadQueryOnStartup();
    static std::string GetEndpointDisplay();
    void LogManagerConfig();
    void WriteLogLine(const std::string& AValue);
    void tmStartupTimer();

    // ---- The message grid and its list
    // Shows a list afresh: the grid then holds no unsaved changes.
    void ShowMessages(const TEventLogMessageList* AList);
    void ShowMessages(TEventLogMessageList&& AList);
    // True once a command has changed the grid's list (a message added, edited or
    // given another field value), until the list is saved or another one shown.
    // A command that leaves every message as it was (a Set with no row selected,
    // an edit accepted unchanged) changes nothing.
    bool HasUnsavedChanges() const { return FUnsavedChanges; }
    const PlintharManagerMain::TGridDataSource& DataSource() const { return *FDataSource; }
    // The record indices of the selected rows, in the view's order (top to bottom).
    std::vector<int> SelectedRecordIndices() const;
    std::string colLogMessageGetCellHint(int ARecordIndex) const;

    void btnSetMsgClassClick();
    void btnMessageTypeClick();
    void btnCategoryClick();
    void btnMessageIDClick();
    void ppmiNewClick();
    void ppmiEditClick();
    void ppmiSelectAllClick();
    void btnLoadFromFileClick();
    void btnSaveToFileClick();
    void ppmiSaveLogToFileClick();
    void ppmiClearLogClick();
    void btnManagerSettingsClick();
    void btnServiceSettingsClick();
    void btnLogFileClick();

    // ---- Service commands
    void btnConnectClick();
    void BuildSendToMenu();
    void ClearSendToMenu();
    void SendToItemClick(QAction* ASender);
    std::vector<std::string> SelectEventSources();
    void ppmiBatchJobClick();
    void btnQueryBatchesClick();
    // The service configuration of the last successful query; none before.
    const TPlintharServiceConfig* SvcCfg() const { return FSvcCfg.get(); }

protected:
    // FormShow: the start-up query is armed when the settings ask for it.
    void showEvent(QShowEvent* AEvent) override;
    // A close asked for while a command runs waits for the command's end. With
    // unsaved changes the operator is asked first whether to save them (Save,
    // Discard, or Cancel to keep working); a save that is cancelled or fails
    // keeps the window open.
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // A slot that runs AHandler as one of the window's commands, whatever the signal's arguments.
    template <class F>
    auto WindowCommand(F AHandler) {
        return [this, AHandler = std::move(AHandler)](auto&&...) { RunWindowCommand(AHandler); };
    }
    // Runs AHandler guarded (an error ends up in the error box). The window does not respond
    // while a command waits for the service; a close asked for meanwhile is carried out once
    // the outermost command has ended.
    void RunWindowCommand(const std::function<void()>& AHandler);
    // Ends the shared logger's use of the reception thread, then frees the thread.
    void DetachLogger();
    void CreateComponents();
    QWidget* CreateRibbon();
    QToolButton* AddRibbonButton(QGroupBox* AGroup, const char* AName, const QString& ACaption,
                                 const QString& AIconName, void (TfmMain::*AHandler)());
    void CreateGrid();
    void CreateLogPane();
    void CreateMenus();
    void AttachDataSource(std::unique_ptr<PlintharManagerMain::TGridDataSource> ADataSource);
    // Sets one field on every selected message, then marks the list changed.
    template <class TSetField>
    void SetOnSelectedRows(TSetField ASetField);
    // The Set commands: TDialog (made over this window) offers the value, read from it with
    // AGetValue once accepted; ASetValue gives it to every selected message:
    //   SetFromChoiceDialog<TfmCategorySelect>(&TfmCategorySelect::Category, &TEventLogMessage::SetCategory);
    template <class TDialog, class TGetValue, class TSetValue>
    void SetFromChoiceDialog(TGetValue AGetValue, TSetValue ASetValue);
    // After a change command: the grid redraws and Save To File is enabled;
    // AContentChanged marks the list as holding unsaved changes.
    void ListChanged(bool AContentChanged);
    // True when the list may be dropped or replaced: nothing is unsaved, or the
    // operator, asked AQuestion, saved it or chose to discard it.
    bool MayDropList(const std::string& AQuestion);
    // The save dialog and the save; false when the dialog was cancelled.
    bool SaveListToFile();
    void AddSendToItem(const QString& ACaption, int ATag);

    // ---- Components
    QTabWidget* dxrMain;
    QWidget* tabMain;
    QWidget* tabSettings;
    QToolButton* btnConnect;
    QToolButton* btnQueryBatches;
    QToolButton* btnLogFile;
    QToolButton* btnLoadFromFile;
    QToolButton* btnSaveToFile;
    QToolButton* btnSetMsgClass;
    QToolButton* btnMessageType;
    QToolButton* btnCategory;
    QToolButton* btnMessageID;
    QToolButton* btnManagerSettings;
    QToolButton* btnServiceSettings;
    QSplitter* splMain;
    QTableView* gMessages;
    QSortFilterProxyModel* tvMessages;
    QTabWidget* pcBottom;
    QWidget* tsLog;
    TLogPane* memLog;
    QStatusBar* sbMain;
    QLabel* sbMainPanel0;
    QTimer* tmStartup;
    QMenu* ppmMessages;
    QMenu* ppmiSendTo;
    QAction* ppmiNew;
    QAction* ppmiEdit;
    QAction* ppmiSelectAll;
    QAction* ppmiBatchJob;
    QMenu* ppmLog;
    QAction* ppmiSaveLogToFile;
    QAction* ppmiClearLog;

    // ---- Own fields
    std::unique_ptr<TLogReceptionThread> FLogReceptionThread;
    std::unique_ptr<TPlintharServiceConfig> FSvcCfg;
    std::unique_ptr<PlintharManagerMain::TGridDataSource> FDataSource;
    bool FShown = false;
    int FCommandDepth = 0;         // commands running, nested ones included
    bool FCloseRequested = false;  // a close came while one ran
    bool FUnsavedChanges = false;
};

// The main window's message grid: its data source, the commands that edit the
// list in place, message-list files, the log pane's file and the cell hint.
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <filesystem>

#include "core/BlankText.h"
#include "core/Format.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"
#include "core/XmlFile.h"
#include "manager/CategorySelect.h"
#include "manager/LogPane.h"
#include "manager/MessageBoxes.h"
#include "manager/MessageEdit.h"
#include "manager/MessageIDSelect.h"
#include "manager/MessageTypeSelect.h"
#include "manager/MsgClassSelect.h"
#include "manager/PlintharManagerMain.h"
#include "manager/WaitCursor.h"
#include "platform/CodePage.h"
#include "platform/MachineRoot.h"

namespace fs = std::filesystem;

namespace PlintharManagerMain {

namespace {

struct TColumnLayout {
    const char* Caption;
    int Width;
};
// Caption and starting pixel width of each grid column. The array is read by enum value in
// DefineColumns and by view column number in AttachDataSource, so its entries must stay in the
// order the columns are passed to SetColumns.
constexpr TColumnLayout Columns[TGridDataSource::ColumnCount] = {
    {"Msg. Class", 129}, {"Message Type", 171}, {"Category", 205}, {"Message ID", 123}, {"Log Message", 428},
};

// Only values in [0, CategoryCount) have a name in the message file; any other value shows as its
// decimal number, so -1 shows as "-1".
std::string CategoryText(int32_t ACategory) {
    if (ACategory >= 0 && ACategory < TMessageFile::CategoryCount) return TMessageFile::GetCategoryString(ACategory);
    return std::to_string(ACategory);
}

// Searches the message file's known IDs one by one on every call, up to MessageIDCount comparisons
// per cell. Only a listed ID gets its name; any other ID shows as its unsigned decimal value.
std::string MessageIDText(uint32_t AMessageID) {
    for (int i = 0; i < TMessageFile::MessageIDCount; ++i)
        if (TMessageFile::MessageIDOf(i) == AMessageID) return TMessageFile::GetMessageIDString(AMessageID);
    return std::to_string(AMessageID);
}

}  // namespace

// A null list leaves FList empty, so the grid has no rows. Both constructors set FList before
// DefineColumns runs.
TGridDataSource::TGridDataSource(const TEventLogMessageList* AList, QObject* AParent) : TColumnTableModel(AParent) {
    if (AList) FList = *AList;
    DefineColumns();
}

TGridDataSource::TGridDataSource(TEventLogMessageList&& AList, QObject* AParent)
    : TColumnTableModel(AParent), FList(std::move(AList)) {
    DefineColumns();
}

// The column lambdas capture this and index FList when called, so they read the list's current
// contents. Message Type, Category and Message ID also pass the stored number as their sort value;
// Msg. Class and Log Message pass none.
void TGridDataSource::DefineColumns() {
    const auto column = [](TColumn AColumn, std::function<std::string(int)> AText,
                           std::function<qint64(int)> ASortValue = {}) {
        return TColumnTableModel::TColumn{Columns[AColumn].Caption, std::move(AText), std::move(ASortValue)};
    };
    SetColumns({
        column(colMsgClass, [this](int ARecord) { return FList[ARecord].MsgClass(); }),
        column(
            colMessageType,
            [this](int ARecord) { return TEventLogMessage::MessageTypeToString(FList[ARecord].MessageType()); },
            [this](int ARecord) { return qint64{FList[ARecord].MessageType()}; }),
        column(
            colCategory, [this](int ARecord) { return CategoryText(FList[ARecord].Category()); },
            [this](int ARecord) { return qint64{FList[ARecord].Category()}; }),
        column(
            colMessageID, [this](int ARecord) { return MessageIDText(FList[ARecord].MessageID()); },
            [this](int ARecord) { return qint64{FList[ARecord].MessageID()}; }),
        column(colLogMessage, [this](int ARecord) { return FList[ARecord].LogMessage(); }),
    });
}

void TGridDataSource::AppendMessages(const TEventLogMessageList& AList) {
    // A copy first: AList may be this very list.
    TEventLogMessageList added(AList);
    // An empty list has to return here: with no rows added, the range below would end before it
    // starts.
    if (added.Count() == 0) return;
    // Announces the new rows at the end of the list. For example, 3 existing rows and 2 added rows
    // give first 3 and last 4.
    beginInsertRows(QModelIndex(), FList.Count(), FList.Count() + added.Count() - 1);
    // Moving out of the private copy leaves AList untouched, even when AList is FList itself.
    for (int i = 0; i < added.Count(); ++i) FList.Add(std::move(added[i]));
    endInsertRows();
}

}  // namespace PlintharManagerMain

using PlintharManagerMain::TGridDataSource;

// ---- Showing a list

void TfmMain::ShowMessages(const TEventLogMessageList* AList) {
    AttachDataSource(std::make_unique<TGridDataSource>(AList));
}

void TfmMain::ShowMessages(TEventLogMessageList&& AList) {
    AttachDataSource(std::make_unique<TGridDataSource>(std::move(AList)));
}

void TfmMain::AttachDataSource(std::unique_ptr<TGridDataSource> ADataSource) {
    // The proxy is pointed at the new model before the old model is freed on the next line, so it
    // never holds a freed model. A new list starts with no unsaved changes and with the layout's
    // column widths.
    tvMessages->setSourceModel(ADataSource.get());
    FDataSource = std::move(ADataSource);  // frees the one shown before
    FUnsavedChanges = false;
    for (int column = 0; column < TGridDataSource::ColumnCount; ++column)
        gMessages->setColumnWidth(column, PlintharManagerMain::Columns[column].Width);
}

std::vector<int> TfmMain::SelectedRecordIndices() const {
    // selectedRows gives view rows, and only rows whose every column is selected. The rows are
    // sorted and then mapped through tvMessages to record indices, so the result follows the
    // displayed order. For example, in a grid sorted by Category, view rows 0 and 2 might give
    // records 5 and 1, returned as [5, 1].
    const QModelIndexList rows = gMessages->selectionModel()->selectedRows();
    std::vector<int> viewRows;
    viewRows.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& row : rows) viewRows.push_back(row.row());
    std::sort(viewRows.begin(), viewRows.end());
    std::vector<int> records;
    records.reserve(viewRows.size());
    for (const int row : viewRows) records.push_back(tvMessages->mapToSource(tvMessages->index(row, 0)).row());
    return records;
}

void TfmMain::ListChanged(bool AContentChanged) {
    // Every edit command ends here. FUnsavedChanges is set only in this function; it is cleared
    // when a list is attached or saved.
    FDataSource->DataChanged();
    // Every change command enables Save To File, even one that found nothing to change.
    btnSaveToFile->setEnabled(true);
    if (AContentChanged) FUnsavedChanges = true;
}

bool TfmMain::MayDropList(const std::string& AQuestion) {
    // Returns true when nothing is unsaved, on Discard, or after a completed save. Returns false
    // on Cancel or when the save dialog is cancelled.
    if (!FUnsavedChanges) return true;
    switch (TMessageBoxes::AskToSave(this, AQuestion)) {
        case TSaveChoice::scSave: return SaveListToFile();
        case TSaveChoice::scDiscard: return true;
        case TSaveChoice::scCancel: break;
    }
    return false;
}

// ---- Setting a field on the selected rows

template <class TSetField>
void TfmMain::SetOnSelectedRows(TSetField ASetField) {
    // Edits records in place through Messages() and compares each one with a copy taken before the
    // edit. Choosing a value a row already has therefore leaves FUnsavedChanges as it was, and so
    // does an empty selection.
    TEventLogMessageList& messages = FDataSource->Messages();
    bool changed = false;
    for (const int record : SelectedRecordIndices()) {
        TEventLogMessage& message = messages[record];
        const TEventLogMessage before = message;
        ASetField(message);
        changed = changed || !(message == before);
    }
    ListChanged(changed);
}

template <class TDialog, class TGetValue, class TSetValue>
void TfmMain::SetFromChoiceDialog(TGetValue AGetValue, TSetValue ASetValue) {
    // A cancelled dialog returns before any row is touched. Otherwise the getter is called once,
    // and the same value is set on each selected row.
    TDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const auto value = (dialog.*AGetValue)();
    SetOnSelectedRows([&](TEventLogMessage& AMessage) { (AMessage.*ASetValue)(value); });
}

void TfmMain::btnSetMsgClassClick() {
    SetFromChoiceDialog<TfmMsgClassSelect>(&TfmMsgClassSelect::MsgClass, &TEventLogMessage::SetMsgClass);
}

void TfmMain::btnMessageTypeClick() {
    SetFromChoiceDialog<TfmMessageTypeSelect>(&TfmMessageTypeSelect::MessageType, &TEventLogMessage::SetMessageType);
}

void TfmMain::btnCategoryClick() {
    SetFromChoiceDialog<TfmCategorySelect>(&TfmCategorySelect::Category, &TEventLogMessage::SetCategory);
}

void TfmMain::btnMessageIDClick() {
    SetFromChoiceDialog<TfmMessageIDSelect>(&TfmMessageIDSelect::MessageID, &TEventLogMessage::SetMessageID);
}

// ---- New, Edit, Select All

void TfmMain::ppmiNewClick() {
    TfmMessageEdit dialog(this, nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    // Wrapped in a one-item list because AppendMessages takes a list; adding a message always
    // counts as a change.
    TEventLogMessageList added;
    added.Add(dialog.EventLogMessage());
    FDataSource->AppendMessages(added);
    ListChanged(true);
}

void TfmMain::ppmiEditClick() {
    const std::vector<int> records = SelectedRecordIndices();
    // Edit needs exactly one selected row; no selection and a multiple selection both give this
    // error.
    if (records.size() != 1) {
        TMessageBoxes::ShowError(this, "You must select a message.");
        return;
    }
    const int record = records.front();
    TfmMessageEdit dialog(this, &FDataSource->Messages()[record]);
    if (dialog.exec() != QDialog::Accepted) return;
    // Compared before SetListItem overwrites the record, since afterwards the two would be equal.
    // The record is replaced even when nothing differs.
    const bool changed = !(dialog.EventLogMessage() == FDataSource->Messages()[record]);
    FDataSource->Messages().SetListItem(record, dialog.EventLogMessage());
    ListChanged(changed);
}

void TfmMain::ppmiSelectAllClick() { gMessages->selectAll(); }

// ---- Message-list files

namespace {

// Qt's own file dialog, not the desktop's, so that every platform (and the
// tests) shows the same one; made by the command that shows it, like every
// dialog of the console. Saving replaces a chosen file without asking, as the
// console always has.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* AOwner, const char* AName, QFileDialog::AcceptMode AMode,
                                            const QString& ASuffix, const QStringList& AFilters) {
    auto dialog = std::make_unique<QFileDialog>(AOwner);
    dialog->setObjectName(AName);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(AMode);
    dialog->setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A name typed without a suffix gets this one, so "list" is saved as "list.xml".
    dialog->setDefaultSuffix(ASuffix);
    dialog->setNameFilters(AFilters);
    return dialog;
}

const QStringList XmlFilters{"XML Files (*.xml)", "All Files (*)"};

// The chosen file, or empty text when the dialog was cancelled.
std::string ChosenFile(QFileDialog& ADialog) {
    if (ADialog.exec() != QDialog::Accepted || ADialog.selectedFiles().isEmpty()) return {};
    return ADialog.selectedFiles().constFirst().toStdString();
}

}  // namespace

void TfmMain::btnLoadFromFileClick() {
    // Asked before the open dialog, as the list is what the operator is thinking of.
    if (!MayDropList("The message list has changes that are not saved. Save them before loading another list?")) return;
    // The folder last loaded from is kept in the form settings; a blank value falls back to the
    // program folder.
    std::string folder = TUtilities::GetFormKey("Main", "FileDir");
    if (IsBlank(folder)) folder = plat::ProgramFolder();
    const auto odMain = MakeFileDialog(this, "odMain", QFileDialog::AcceptOpen, "xml", XmlFilters);
    odMain->setDirectory(QString::fromStdString(folder));
    const std::string fileName = ChosenFile(*odMain);
    if (fileName.empty()) return;
    // Stored only once a file is chosen, so a cancelled dialog keeps the old folder. For example,
    // "/lists/a.xml" stores "/lists".
    TUtilities::SetFormKey("Main", "FileDir", fs::path(fileName).parent_path().string());

    TWaitCursor wait;
    TEventLogMessageList list;
    // The file is read into a local list first. If LoadFromFile throws, ShowMessages is never
    // reached, and the shown list and its unsaved flag stay as they were.
    list.LoadFromFile(fileName);
    ShowMessages(std::move(list));
}

void TfmMain::btnSaveToFileClick() { SaveListToFile(); }

bool TfmMain::SaveListToFile() {
    const auto sdMain = MakeFileDialog(this, "sdMain", QFileDialog::AcceptSave, "xml", XmlFilters);
    const std::string fileName = ChosenFile(*sdMain);
    // Returning false on cancel makes MayDropList keep the current list.
    if (fileName.empty()) return false;
    FDataSource->Messages().SaveToFile(fileName);
    // The button and flag change only after SaveToFile returns, so a save that throws leaves the
    // list marked as unsaved.
    btnSaveToFile->setEnabled(false);
    FUnsavedChanges = false;
    return true;
}

// ---- The log pane

void TfmMain::ppmiSaveLogToFileClick() {
    const auto sdLog =
        MakeFileDialog(this, "sdLog", QFileDialog::AcceptSave, "log", {"Log Files (*.log)", "All Files (*)"});
    const std::string fileName = ChosenFile(*sdLog);
    if (fileName.empty()) return;
    std::string text;
    // Each line is converted from UTF-8 to the platform's ANSI code page and ends with CR LF,
    // including the last line. An empty log gives empty text.
    for (const QString& line : memLog->Lines()) {
        text += plat::Utf8ToAnsi(line.toStdString());
        text += "\r\n";
    }
    // Replaced whole or not at all, as the message lists are.
    ReplaceFileText(text, fileName);
}

void TfmMain::ppmiClearLogClick() { memLog->ClearLines(); }

// ---- The cell hint of the "Log Message" column

std::string TfmMain::colLogMessageGetCellHint(int ARecordIndex) const {
    // An index out of range gives an empty hint instead of a read past the list.
    if (ARecordIndex < 0 || ARecordIndex >= FDataSource->GetRecordCount()) return {};
    const uint32_t messageID = FDataSource->Messages()[ARecordIndex].MessageID();
    // Severity and facility text are taken from the whole ID; the low 16 bits are printed as four
    // hex digits. For example, ID 0xC0020100 gives "Facility Code: 0x0100.".
    return Format("Severity: %s. Facility: %s. Facility Code: 0x%.4x.",
                  TMessageFile::GetSeverityStringFromMessageID(messageID),
                  TMessageFile::GetFacilityStringFromMessageID(messageID), messageID & 0xFFFFu);
}

bool TfmMain::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == gMessages->viewport() && AEvent->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(AEvent);
        const QModelIndex index = gMessages->indexAt(help->pos());
        if (index.isValid() && index.column() == TGridDataSource::colLogMessage) {
            // Mapped through tvMessages, so a sorted grid still finds the hovered record.
            const int record = tvMessages->mapToSource(index).row();
            QToolTip::showText(help->globalPos(), QString::fromStdString(colLogMessageGetCellHint(record)),
                               gMessages->viewport());
        } else {
            // Hides a hint left over from a Log Message cell when the pointer moves to another
            // column or off the rows. The event is consumed either way, so no other tooltip
            // appears over the grid.
            QToolTip::hideText();
        }
        return true;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

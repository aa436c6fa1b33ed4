#pragma once
// The dialog that lists the batches running in the service, in the order the
// service gave them, and hands back the name of the one the operator picks to
// stop. The grid reads a private copy of the list through its data source;
// a sorted view still hands back the name of the row that was picked.

#include <memory>
#include <string>

#include "core/EventLogMessageBatch.h"
#include "manager/BaseModalForm.h"
#include "manager/ColumnTableModel.h"

class QSortFilterProxyModel;
class QTableView;

// The main window has a grid data source of the same name; each lives in its
// unit's namespace.
namespace TerminateBatch {

// One column, the batch name, over a copy of the list it was made from.
class TGridDataSource : public TColumnTableModel {
    Q_OBJECT

public:
    explicit TGridDataSource(const TEventLogBatchSettingsList& AList = {}, QObject* AParent = nullptr);

    const TEventLogBatchSettingsList& Batches() const { return FList; }

    int GetRecordCount() const { return FList.Count(); }
    // The batch name of record ARecordHandle for item 0 (the one column);
    // an empty value for any other item.
    QVariant GetValue(int ARecordHandle, int AItemHandle) const;

protected:
    int RecordCount() const override { return FList.Count(); }

private:
    TEventLogBatchSettingsList FList;
};

}  // namespace TerminateBatch

class TfmTerminateBatch : public TfmBaseModalForm {
    Q_OBJECT

public:
    TfmTerminateBatch(QWidget* AOwner, const TEventLogBatchSettingsList& AList);
    ~TfmTerminateBatch() override;

    // Replaces the data source as a whole with one over a copy of AList.
    void ShowBatches(const TEventLogBatchSettingsList& AList);
    // Detaches and frees the data source; the grid shows no rows.
    void ClearBatches();
    bool AcceptDialog() override;

    // The name of the batch picked, exactly as the service sent it.
    const std::string& BatchName() const { return FBatchName; }

private:
    // The data-source row of the picked row of the view, -1 when none is.
    int FocusedRecordIndex() const;

    QTableView* tvBatches;
    QSortFilterProxyModel* FSortedBatches;
    std::unique_ptr<TerminateBatch::TGridDataSource> FDataSource;
    std::string FBatchName;
};

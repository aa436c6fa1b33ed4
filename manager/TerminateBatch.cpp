#include "manager/TerminateBatch.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "manager/GridCommands.h"
#include "manager/MessageBoxes.h"

namespace TerminateBatch {

namespace {
constexpr int colBatchName = 0;
}

TGridDataSource::TGridDataSource(const TEventLogBatchSettingsList& AList, QObject* AParent)
    : TColumnTableModel(AParent), FList(AList) {
    SetColumns({{"Batch Name", [this](int ARecord) { return FList[ARecord].BatchName(); }}});
}

QVariant TGridDataSource::GetValue(int ARecordHandle, int AItemHandle) const {
    if (AItemHandle != colBatchName) return {};
    return QString::fromStdString(ColumnText(ARecordHandle, AItemHandle));
}

}  // namespace TerminateBatch

TfmTerminateBatch::TfmTerminateBatch(QWidget* AOwner, const TEventLogBatchSettingsList& AList)
    : TfmBaseModalForm(AOwner) {
    setWindowTitle("Terminate Batch");
    SetClientSize(588, 319);
    gbModal->setTitle("Select Batch");

    tvBatches = new QTableView(pnModal);
    tvBatches->setObjectName("tvBatches");
    tvBatches->setAccessibleName("Batches");
    KeepTabForFocus(tvBatches);
    tvBatches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvBatches->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvBatches->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBatches->verticalHeader()->hide();
    tvBatches->horizontalHeader()->setHighlightSections(false);
    auto* layout = new QVBoxLayout(pnModal);
    layout->addWidget(tvBatches);

    FSortedBatches = new QSortFilterProxyModel(this);
    tvBatches->setModel(FSortedBatches);
    // No sort column until the operator clicks the header: the rows stay in
    // the service's order.
    tvBatches->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tvBatches->setSortingEnabled(true);
    // Sorting by keyboard: the grid's context menu (Shift+F10) is the header's.
    QMenu* sortMenu = AddSortMenu(tvBatches, this);
    tvBatches->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvBatches, &QWidget::customContextMenuRequested, this, [this, sortMenu](const QPoint& APosition) {
        sortMenu->popup(tvBatches->viewport()->mapToGlobal(APosition));
    });

    // The row that has the focus is always the highlighted one, so the batch
    // that OK stops is the one the operator sees picked.
    connect(tvBatches->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid())
                    tvBatches->selectionModel()->select(
                        ACurrent, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            });
    // The base made the buttons first; the dialog opens on the grid, and Tab
    // goes on to OK and Cancel.
    tvBatches->setFocus();

    ShowBatches(AList);
}

TfmTerminateBatch::~TfmTerminateBatch() { ClearBatches(); }

void TfmTerminateBatch::ShowBatches(const TEventLogBatchSettingsList& AList) {
    auto dataSource = std::make_unique<TerminateBatch::TGridDataSource>(AList);
    FSortedBatches->setSourceModel(dataSource.get());
    FDataSource = std::move(dataSource);
    tvBatches->setColumnWidth(TerminateBatch::colBatchName, 513);
}

void TfmTerminateBatch::ClearBatches() {
    FSortedBatches->setSourceModel(nullptr);
    FDataSource.reset();
}

int TfmTerminateBatch::FocusedRecordIndex() const {
    if (!FDataSource) return -1;
    const QModelIndexList rows = tvBatches->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return FSortedBatches->mapToSource(rows.first()).row();
}

bool TfmTerminateBatch::AcceptDialog() {
    const int record = FocusedRecordIndex();
    if (record < 0) {
        TMessageBoxes::ShowError(this, "You must select a batch.");
        return false;
    }
    FBatchName = FDataSource->Batches()[record].BatchName();
    return true;
}

/*
 * Serves the column table to Qt views as a flat model. Row and column counts come from RecordCount
 * and the column list. A cell's display text comes from its column's Text callback. The sort role
 * uses SortValue where a column sets one.
 */
#include "manager/ColumnTableModel.h"

// A valid parent gets 0 rows and columns, so views treat the table as having no child levels.
int TColumnTableModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : RecordCount(); }

int TColumnTableModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

std::string TColumnTableModel::ColumnText(int ARecord, int AColumn) const {
    if (AColumn < 0 || AColumn >= static_cast<int>(FColumns.size())) return {};
    return FColumns[static_cast<size_t>(AColumn)].Text(ARecord);
}

QVariant TColumnTableModel::data(const QModelIndex& AIndex, int ARole) const {
    // Every other role returns an empty QVariant, so views take fonts, colours and alignment from
    // their own defaults.
    if ((ARole != Qt::DisplayRole && ARole != SortRole) || !AIndex.isValid()) return {};
    if (ARole == SortRole && AIndex.column() >= 0 && AIndex.column() < static_cast<int>(FColumns.size())) {
        const TColumn& column = FColumns[static_cast<size_t>(AIndex.column())];
        if (column.SortValue) return column.SortValue(AIndex.row());
    }
    // A column without SortValue, or an index outside the columns, sorts by its text; ColumnText
    // returns empty for the latter.
    return QString::fromStdString(ColumnText(AIndex.row(), AIndex.column()));
}

QVariant TColumnTableModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (ARole != Qt::DisplayRole || AOrientation != Qt::Horizontal || ASection < 0 ||
        ASection >= static_cast<int>(FColumns.size()))
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    return QString(FColumns[static_cast<size_t>(ASection)].Caption);
}

void TColumnTableModel::RecordsChanged(int ARecord) {
    const int first = ARecord < 0 ? 0 : ARecord;
    // With -1 the span runs from row 0 to RecordCount()-1; with no records, last is -1, so no
    // signal is sent.
    const int last = ARecord < 0 ? RecordCount() - 1 : ARecord;
    if (last >= first && !FColumns.empty())
        emit dataChanged(index(first, 0), index(last, static_cast<int>(FColumns.size()) - 1), {Qt::DisplayRole});
}

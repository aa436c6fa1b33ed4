#pragma once
// The shape every grid data source of the console has: read-only rows, one per
// record of the source's own list, and a table of columns, each a caption and
// the text it shows for a record. A subclass owns the list and gives the
// columns once:
//   SetColumns({{"Channel", [this](int ARecord) { return FList[ARecord].ChannelName(); }},
//               {"Event Source Name", [this](int ARecord) { return FList[ARecord].EventSourceName(); }}});
// The row of the model is the record index, whatever order a view sorts it in.

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

class TColumnTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct TColumn {
        const char* Caption;
        std::function<std::string(int ARecord)> Text;
        // What the column sorts by, when not its text: a number sorts by value, so that
        // 99999 comes before 100000.
        std::function<qint64(int ARecord)> SortValue = {};
    };

    // The role a sorting proxy sorts by: the column's sort value, else its text.
    static constexpr int SortRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

protected:
    explicit TColumnTableModel(QObject* AParent) : QAbstractTableModel(AParent) {}

    void SetColumns(std::vector<TColumn> AColumns) { FColumns = std::move(AColumns); }
    virtual int RecordCount() const = 0;
    // The text of column AColumn for record ARecord; empty for a column outside the table.
    std::string ColumnText(int ARecord, int AColumn) const;
    // Announces that records ARecord (-1: every one) changed in place, so the views redraw them.
    void RecordsChanged(int ARecord = -1);

private:
    std::vector<TColumn> FColumns;
};

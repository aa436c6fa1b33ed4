/*
 * Fills a check list with one unticked item per given source, labelled by its writer key. On OK it
 * collects the texts of the ticked rows into FSelectedSources. The two free helpers hold the list
 * logic, so another dialog can build and read the same kind of list.
 */
#include "manager/EventSourceSelect.h"

#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "manager/MessageBoxes.h"

namespace EventSourceSelect {

void AddEventSourceItem(QListWidget* AList, const TEventSource& AEventSource) {
    auto* item = new QListWidgetItem(QString::fromStdString(AEventSource.WriterKey()), AList);
    // Editing is not among the flags, so the item text stays the writer key that AcceptDialog
    // reads back.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

std::vector<int> TickedRows(const QListWidget* AList) {
    std::vector<int> rows;
    // Every row is scanned in turn, e.g. rows 0 and 2 ticked out of three give {0, 2}.
    for (int row = 0; row < AList->count(); ++row)
        if (AList->item(row)->checkState() == Qt::Checked) rows.push_back(row);
    return rows;
}

}  // namespace EventSourceSelect

TfmEventSourceSelect::TfmEventSourceSelect(QWidget* AOwner, const TEventSourceList& AEventSources)
    : TfmBaseModalForm(AOwner) {
    setWindowTitle("Event Sources");
    SetClientSize(394, 422);
    gbModal->setTitle("Select Recievers");

    ckEventSources = new QListWidget(pnModal);
    ckEventSources->setObjectName("ckEventSources");
    ckEventSources->setAccessibleName("Event Sources");
    auto* layout = new QVBoxLayout(pnModal);
    layout->addWidget(ckEventSources);

    for (int i = 0; i < AEventSources.Count(); ++i) AddEventSource(AEventSources[i]);
}

void TfmEventSourceSelect::AddEventSource(const TEventSource& AEventSource) {
    EventSourceSelect::AddEventSourceItem(ckEventSources, AEventSource);
}

bool TfmEventSourceSelect::AcceptDialog() {
    const std::vector<int> ticked = EventSourceSelect::TickedRows(ckEventSources);
    // With nothing ticked the dialog stays open and any earlier selection is left as it was.
    if (ticked.empty()) {
        TMessageBoxes::ShowError(this, "You must select at least one Event Source.");
        return false;
    }
    // Cleared only once a row is ticked, so a second accepted OK replaces the selection rather
    // than appending to it.
    FSelectedSources.clear();
    for (const int row : ticked) FSelectedSources.push_back(ckEventSources->item(row)->text().toStdString());
    return true;
}

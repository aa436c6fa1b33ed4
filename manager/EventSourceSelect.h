#pragma once
// The dialog in which the operator ticks the event sources a message set goes
// to. Each item reads as the source's writer key, so the ticked texts are the
// keys themselves:
//   Application/Plinthar, System/Plinthar Audit  =>  SelectedSources() in list order
//
// The check list of event sources is shared with the batch dialog: items are
// added unticked, and the ticked ones are read back by their row.

#include <string>
#include <vector>

#include "core/EventSource.h"
#include "manager/BaseModalForm.h"

class QListWidget;

namespace EventSourceSelect {

// Appends the unticked item "<channel>/<source>" to AList.
void AddEventSourceItem(QListWidget* AList, const TEventSource& AEventSource);
// The rows of the ticked items, top to bottom.
std::vector<int> TickedRows(const QListWidget* AList);

}  // namespace EventSourceSelect

class TfmEventSourceSelect : public TfmBaseModalForm {
    Q_OBJECT

public:
    TfmEventSourceSelect(QWidget* AOwner, const TEventSourceList& AEventSources);

    void AddEventSource(const TEventSource& AEventSource);
    bool AcceptDialog() override;

    // The writer keys ticked when the dialog was accepted, in list order.
    const std::vector<std::string>& SelectedSources() const { return FSelectedSources; }

private:
    QListWidget* ckEventSources;
    std::vector<std::string> FSelectedSources;
};

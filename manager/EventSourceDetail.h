#pragma once
// The small dialog in which the service-configuration editor enters or changes
// one event source: a channel from a fixed list and a source name. The channel
// chosen last is remembered per user and offered again next time.
//
//   TfmEventSourceDetail dialog(this, &current);   // or no source for a new one
//   if (dialog.exec() == QDialog::Accepted) list.Add(dialog.EventSource());

#include "core/EventSource.h"
#include "manager/BaseModalForm.h"

class QComboBox;
class QLineEdit;

class TfmEventSourceDetail : public TfmBaseModalForm {
    Q_OBJECT

public:
    // Shows a copy of AEventSource; without one, both names are empty.
    explicit TfmEventSourceDetail(QWidget* AOwner = nullptr, const TEventSource* AEventSource = nullptr);

    // The entered source; valid once the dialog closed with OK.
    const TEventSource& EventSource() const { return FEventSource; }

    bool AcceptDialog() override;

private:
    void FillChannels();
    void RestoreSelection();
    void SaveSelection();
    void LoadSourceToControls();
    void SaveControlsToSource();

    QComboBox* cbChannel;
    QLineEdit* ebEventSourceName;

    TEventSource FEventSource;
};

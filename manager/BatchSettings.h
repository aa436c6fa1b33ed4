#pragma once
// The dialog that builds the settings of a new batch: its name, whether and how
// often it repeats (always in seconds), how fast its messages go out and in
// which order, the event sources it goes to and the send pattern. The last
// choices but the name and the sources are remembered per user, and written
// only when the dialog is accepted.
//
//   TfmBatchSettings dialog(this, config.SourceList());
//   if (dialog.exec() == QDialog::Accepted) batch.SetBatchSettings(dialog.BatchSettings());

#include "core/EventLogMessageBatch.h"
#include "core/EventSource.h"
#include "manager/BaseModalForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

class TfmBatchSettings : public TfmBaseModalForm {
    Q_OBJECT

public:
    // With exactly one source offered, that source starts ticked.
    TfmBatchSettings(QWidget* AOwner, const TEventSourceList& AEventSource);

    // Refuses a blank batch name, then a dialog with no source ticked, then a
    // negative message send interval; otherwise fills BatchSettings and
    // remembers the choices.
    bool AcceptDialog() override;
    void RestoreSettings();
    void SaveSettings();

    const TEventLogBatchSettings& BatchSettings() const { return FBatchSettings; }

private:
    QLineEdit* ebBatchName;
    QCheckBox* ckbBatchRepeat;
    QSpinBox* neRepeatCount;
    QGroupBox* gbMessageSendInterval;
    QSpinBox* neMessageSendInterval;
    QCheckBox* ckbMessageSendRandomize;
    QCheckBox* ckbRandomizeMessageOrder;
    QListWidget* ckEventSources;
    QComboBox* cbReceiverSendPattern;
    QSpinBox* neRepeatInterval;
    QCheckBox* ckbBatchRepeatRandomize;

    TEventLogBatchSettings FBatchSettings;
    // Item i of ckEventSources stands for source i of this copy.
    TEventSourceList FEventSources;
};

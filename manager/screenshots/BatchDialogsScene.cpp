// The batch dialogs as an operator meets them: the event sources of a service
// configuration offered, some of them ticked, and a few batches running.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableView>

#include "Screenshots.h"
#include "manager/BatchSettings.h"
#include "manager/EventSourceSelect.h"
#include "manager/TerminateBatch.h"

namespace {

// Each call builds a new list, so every scene starts from the same five sources and no scene sees
// another's changes.
TEventSourceList ServiceSources() {
    TEventSourceList sources;
    sources.Add({"Application", "Plinthar"});
    sources.Add({"Application", "Plinthar Inventory"});
    sources.Add({"System", "Plinthar Audit"});
    sources.Add({"Security", "Plinthar Logon"});
    sources.Add({"Setup", "Plinthar Installer"});
    return sources;
}

// Rows are positions in the list widget; item() returns null for a row past its end, so every row
// passed must exist.
void Tick(QListWidget* AList, std::initializer_list<int> ARows) {
    for (const int row : ARows) AList->item(row)->setCheckState(Qt::Checked);
}

// The namespace-scope initializer calls RegisterScene when the program starts, and the bool only
// keeps its result.
const bool batchSettings = RegisterScene("BatchSettings", [](const std::string& AFolder) {
    TfmBatchSettings dialog(nullptr, ServiceSources());
    // These lookups rely on the dialog's object names matching the strings here, because findChild
    // returns null for a name it cannot find.
    dialog.findChild<QLineEdit*>("ebBatchName")->setText("Nightly logon storm");
    dialog.findChild<QCheckBox*>("ckbBatchRepeat")->setChecked(true);
    dialog.findChild<QSpinBox*>("neRepeatCount")->setValue(12);
    dialog.findChild<QSpinBox*>("neRepeatInterval")->setValue(300);
    dialog.findChild<QCheckBox*>("ckbBatchRepeatRandomize")->setChecked(true);
    dialog.findChild<QSpinBox*>("neMessageSendInterval")->setValue(250);
    // The enum value is used as a combo index, so the combo's items must be in the enum's order.
    dialog.findChild<QComboBox*>("cbReceiverSendPattern")->setCurrentIndex(spRandom);
    // Ticks the first and fourth rows of the source list.
    Tick(dialog.findChild<QListWidget*>("ckEventSources"), {0, 3});
    SaveWindowImage(dialog, AFolder, "BatchSettings");
});

const bool eventSourceSelect = RegisterScene("EventSourceSelect", [](const std::string& AFolder) {
    TfmEventSourceSelect dialog(nullptr, ServiceSources());
    Tick(dialog.findChild<QListWidget*>("ckEventSources"), {0, 2});
    SaveWindowImage(dialog, AFolder, "EventSourceSelect");
});

const bool terminateBatch = RegisterScene("TerminateBatch", [](const std::string& AFolder) {
    TEventLogBatchSettingsList running;
    for (const char* name :
         {"Nightly logon storm", "Inventory sweep", "Audit failures every 5 min", "Installer noise"}) {
        TEventLogBatchSettings settings;
        settings.SetBatchName(name);
        running.Add(settings);
    }
    // The dialog grid keeps the service's order until a header is clicked, so view row 1 is
    // "Inventory sweep", the second name added.
    TfmTerminateBatch dialog(nullptr, running);
    QTableView* grid = dialog.findChild<QTableView*>("tvBatches");
    // Making row 1 current fires the dialog's currentRowChanged handler, which selects the whole
    // row, so the picture shows one highlighted batch.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SaveWindowImage(dialog, AFolder, "TerminateBatch");
});

}  // namespace

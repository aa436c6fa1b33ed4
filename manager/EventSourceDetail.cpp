/*
 * Builds the event-source dialog's two form rows, then fills the fixed channel list, restores the
 * remembered channel index and only then loads the given source, so a channel the source names
 * wins over the remembered one. On OK, AcceptDialog checks that a channel is chosen, copies the
 * controls into the held copy, rejects an empty name and stores the chosen index for next time.
 * The caller's source is never written to, since FEventSource is a value.
 */
#include "manager/EventSourceDetail.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

#include "core/BlankText.h"
#include "core/Utilities.h"
#include "manager/LabelledControls.h"
#include "manager/MessageBoxes.h"

namespace {
constexpr char FormName[] = "EventSourceDetail";
constexpr char ChannelIndexValue[] = "ChannelIndex";
}  // namespace

TfmEventSourceDetail::TfmEventSourceDetail(QWidget* AOwner, const TEventSource* AEventSource)
    : TfmBaseModalForm(AOwner), FEventSource(AEventSource ? *AEventSource : TEventSource()) {
    setWindowTitle("Event Source");
    gbModal->setTitle("Event Source Detail");

    auto* layout = new QFormLayout(pnModal);
    cbChannel = new QComboBox(pnModal);
    AddFormRow(layout, "Channel", cbChannel, "cbChannel");
    ebEventSourceName = new QLineEdit(pnModal);
    AddFormRow(layout, "Event Source Name", ebEventSourceName, "ebEventSourceName");
    SetClientSize(380, 150);

    // The order matters: the list must hold its items before an index can be restored, and the
    // restore must come before LoadSourceToControls so that a known channel of the source
    // overrides it.
    FillChannels();
    RestoreSelection();
    LoadSourceToControls();
}

void TfmEventSourceDetail::FillChannels() { cbChannel->addItems({"Application", "System"}); }

void TfmEventSourceDetail::RestoreSelection() {
    // With the two fixed channels only 0 and 1 survive the range check below, e.g. a stored 5 ends
    // with no channel chosen.
    const int index = TUtilities::StrToIntDef(TUtilities::GetFormKey(FormName, ChannelIndexValue), 0);
    // An index the list does not hold chooses nothing.
    cbChannel->setCurrentIndex(index >= 0 && index < cbChannel->count() ? index : -1);
}

void TfmEventSourceDetail::SaveSelection() {
    TUtilities::SetFormKey(FormName, ChannelIndexValue, std::to_string(cbChannel->currentIndex()));
}

void TfmEventSourceDetail::LoadSourceToControls() {
    // A channel the list does not hold leaves the remembered choice in place.
    const int index = cbChannel->findText(QString::fromStdString(FEventSource.ChannelName()), Qt::MatchFixedString);
    if (index >= 0) cbChannel->setCurrentIndex(index);
    ebEventSourceName->setText(QString::fromStdString(FEventSource.EventSourceName()));
}

void TfmEventSourceDetail::SaveControlsToSource() {
    FEventSource.SetChannelName(cbChannel->currentText().toStdString());
    // The empty-name check in AcceptDialog sees the text after TrimBlanks, not the raw edit text.
    FEventSource.SetEventSourceName(std::string(TrimBlanks(ebEventSourceName->text().toStdString())));
}

bool TfmEventSourceDetail::AcceptDialog() {
    // Checked before SaveControlsToSource, so a refusal for a missing channel leaves FEventSource
    // as it was.
    if (cbChannel->currentIndex() < 0) {
        TMessageBoxes::ShowError(this, "You must select a channel.");
        return false;
    }
    // Copied before the name is checked, so a refused attempt still changes the held copy; the
    // next successful OK overwrites it.
    SaveControlsToSource();
    if (FEventSource.EventSourceName().empty()) {
        TMessageBoxes::ShowError(this, "You enter an Event Source Name.");
        return false;
    }
    // Remembered only on a successful OK, so a cancelled dialog keeps the previous choice for next
    // time.
    SaveSelection();
    return true;
}

/*
 * The batch replay dialog: it builds its controls inside the base dialog's pnModal, fills the
 * event-source list in the order of the sources passed in, and then restores the remembered
 * choices stored under "BatchSettings". It runs RestoreSettings last, so stored values override
 * the controls' defaults. On OK, AcceptDialog checks the name, the ticked sources and the send
 * interval. It then copies the controls into FBatchSettings and its message-list schedule, and
 * only then saves the choices, so a refused or cancelled dialog leaves what was remembered
 * untouched.
 */
#include "manager/BatchSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <climits>
#include <string>
#include <vector>

#include "core/BlankText.h"
#include "core/Utilities.h"
#include "manager/EventSourceSelect.h"
#include "manager/LabelledControls.h"
#include "manager/MessageBoxes.h"

namespace {

// Every remembered value below is read and written under this one form name; a value must be read
// with the same value name it was written with.
constexpr char FormName[] = "BatchSettings";

// A whole-number edit over the full int range that shows a negative number in
// brackets: -250 reads "(250)". Both "(250)" and "-250" may be typed.
class TBracketedNumberEdit : public QSpinBox {
public:
    // The full int range lets any remembered number be shown unchanged, negatives included.
    explicit TBracketedNumberEdit(QWidget* AParent) : QSpinBox(AParent) { setRange(INT_MIN, INT_MAX); }

protected:
    QString textFromValue(int AValue) const override {
        if (AValue >= 0) return QString::number(AValue);
        // Negating through qint64 keeps INT_MIN from overflowing: -2147483648 shows as
        // "(2147483648)".
        return "(" + QString::number(-static_cast<qint64>(AValue)) + ")";
    }

    int valueFromText(const QString& AText) const override {
        qint64 value = 0;
        // If ParseText fails, value keeps its 0 and 0 is returned.
        ParseText(AText, value);
        return static_cast<int>(value);
    }

    QValidator::State validate(QString& AText, int&) const override {
        const QString text = AText.trimmed();
        // An empty text or a lone bracket or sign is only unfinished, so typing can go on from it.
        if (text.isEmpty() || text == "(" || text == "-" || text == "+") return QValidator::Intermediate;
        qint64 value = 0;
        if (!ParseText(text, value)) {
            // "(12" is on its way to "(12)".
            return text.startsWith('(') && !text.endsWith(')') && ParseText(text + ')', value)
                       ? QValidator::Intermediate
                       : QValidator::Invalid;
        }
        // A number that parses can still lie outside int: "(2147483649)" gives -2147483649, below
        // minimum(), so it is Invalid.
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
    }

private:
    // "(250)" => -250, "-250" => -250, "250" => 250; false for anything else.
    static bool ParseText(const QString& AText, qint64& AValue) {
        const QString text = AText.trimmed();
        // Needing more than two characters keeps "()" from counting as bracketed; it then falls to
        // toLongLong as it stands and fails.
        const bool bracketed = text.size() > 2 && text.startsWith('(') && text.endsWith(')');
        bool ok = false;
        const QString digits = bracketed ? text.mid(1, text.size() - 2) : text;
        // The first character inside the brackets must be a digit, so "(-5)", "(+5)" and "( 5)"
        // are refused rather than read as double signs or padded numbers.
        if (bracketed && !digits.front().isDigit()) return false;
        const qint64 value = digits.toLongLong(&ok);
        if (!ok) return false;
        AValue = bracketed ? -value : value;
        return true;
    }
};

// Only the exact text "True" ticks a box; a missing key or any other text leaves it unticked.
bool ReadTicked(const char* AValueName) { return TUtilities::GetFormKey(FormName, AValueName) == "True"; }

int ReadNumber(const char* AValueName) {
    // A missing key or text that is not a number reads as 0.
    return TUtilities::StrToIntDef(TUtilities::GetFormKey(FormName, AValueName), 0);
}

// A key that cannot be created only means the choice is not remembered, so the
// writers' result is not checked.
void WriteTicked(const char* AValueName, const QCheckBox* ABox) {
    TUtilities::SetFormKey(FormName, AValueName, ABox->isChecked() ? "True" : "False");
}

void WriteNumber(const char* AValueName, int AValue) {
    TUtilities::SetFormKey(FormName, AValueName, std::to_string(AValue));
}

}  // namespace

TfmBatchSettings::TfmBatchSettings(QWidget* AOwner, const TEventSourceList& AEventSource)
    : TfmBaseModalForm(AOwner), FEventSources(AEventSource) {
    setWindowTitle("Batch Replay Configuration");
    SetClientSize(455, 604);
    gbModal->setTitle("Batch Details");

    // Made in tab order, which is the order they are drawn in, line by line.
    ebBatchName = new QLineEdit(pnModal);
    ebBatchName->setObjectName("ebBatchName");
    ebBatchName->setMaxLength(200);

    ckbBatchRepeat = new QCheckBox("Repeat Batch", pnModal);
    ckbBatchRepeat->setObjectName("ckbBatchRepeat");

    neRepeatCount = new QSpinBox(pnModal);
    neRepeatCount->setObjectName("neRepeatCount");
    neRepeatCount->setRange(INT_MIN, INT_MAX);
    neRepeatCount->setToolTip("If 0 then repeats indefinitely");

    neRepeatInterval = new TBracketedNumberEdit(pnModal);
    neRepeatInterval->setObjectName("neRepeatInterval");

    ckbBatchRepeatRandomize = new QCheckBox("Randomize", pnModal);
    ckbBatchRepeatRandomize->setObjectName("ckbBatchRepeatRandomize");
    ckbBatchRepeatRandomize->setAccessibleName("Randomize Repeat Interval");

    gbMessageSendInterval = new QGroupBox("Message Send Interval", pnModal);
    gbMessageSendInterval->setObjectName("gbMessageSendInterval");
    QWidget* sendIntervalClient = GroupClient(gbMessageSendInterval);
    neMessageSendInterval = new TBracketedNumberEdit(sendIntervalClient);
    neMessageSendInterval->setObjectName("neMessageSendInterval");
    neMessageSendInterval->setAccessibleName("Message Send Interval");
    ckbMessageSendRandomize = new QCheckBox("Randomize", sendIntervalClient);
    ckbMessageSendRandomize->setObjectName("ckbMessageSendRandomize");
    ckbMessageSendRandomize->setAccessibleName("Randomize Message Send Interval");

    ckbRandomizeMessageOrder = new QCheckBox("Randomize Message Order", pnModal);
    ckbRandomizeMessageOrder->setObjectName("ckbRandomizeMessageOrder");

    ckEventSources = new QListWidget(pnModal);
    ckEventSources->setObjectName("ckEventSources");
    // A list view is named only by its accessible name, never by a label.
    ckEventSources->setAccessibleName("Event Sources");

    cbReceiverSendPattern = new QComboBox(pnModal);
    cbReceiverSendPattern->setObjectName("cbReceiverSendPattern");
    // Item index = send pattern.
    cbReceiverSendPattern->addItems({"Sequential", "Random", "All"});
    // Sequential is the default, which RestoreSettings replaces only with a remembered index that
    // is in range.
    cbReceiverSendPattern->setCurrentIndex(spSequential);

    // Laid out top to bottom: name, repeat row, repeat interval, message send
    // interval, message order, event sources, send pattern.
    auto* sendInterval = new QHBoxLayout(sendIntervalClient);
    sendInterval->addWidget(neMessageSendInterval);
    sendInterval->addWidget(new QLabel("MSec", sendIntervalClient));
    sendInterval->addSpacing(12);
    sendInterval->addWidget(ckbMessageSendRandomize);
    sendInterval->addStretch(1);

    auto* grid = new QGridLayout(pnModal);
    grid->setColumnStretch(1, 1);
    int row = 0;
    grid->addWidget(BuddyLabel("Batch Name", ebBatchName), row, 0);
    grid->addWidget(ebBatchName, row++, 1, 1, 3);
    grid->addWidget(ckbBatchRepeat, row, 0);
    auto* repeatCount = new QHBoxLayout;
    repeatCount->addStretch(1);
    repeatCount->addWidget(BuddyLabel("Repeat Count", neRepeatCount));
    grid->addLayout(repeatCount, row, 1);
    grid->addWidget(neRepeatCount, row++, 2, 1, 2);
    grid->addWidget(BuddyLabel("Repeat Every", neRepeatInterval), row, 0);
    grid->addWidget(neRepeatInterval, row, 1);
    grid->addWidget(new QLabel("Seconds", pnModal), row, 2);
    grid->addWidget(ckbBatchRepeatRandomize, row++, 3);
    grid->addWidget(gbMessageSendInterval, row++, 0, 1, 4);
    grid->addWidget(ckbRandomizeMessageOrder, row++, 0, 1, 4);
    grid->addWidget(BuddyLabel("Event Sources", ckEventSources), row++, 0, 1, 4);
    grid->addWidget(ckEventSources, row, 0, 1, 4);
    grid->setRowStretch(row++, 1);
    grid->addWidget(BuddyLabel("Receiver Send Pattern", cbReceiverSendPattern), row, 0);
    grid->addWidget(cbReceiverSendPattern, row++, 1, 1, 3);

    // The controls were made in tab order after the base's buttons, so the
    // focus cycles through them and then OK and Cancel; it starts at the name.
    ebBatchName->setFocus();

    // Rows are added in the list's order, so a ticked row number is also an index into
    // FEventSources when the dialog is accepted.
    for (int i = 0; i < FEventSources.Count(); ++i)
        EventSourceSelect::AddEventSourceItem(ckEventSources, FEventSources[i]);
    // With a single source it starts ticked; no remembered setting touches the ticks.
    if (ckEventSources->count() == 1) ckEventSources->item(0)->setCheckState(Qt::Checked);

    RestoreSettings();
}

void TfmBatchSettings::RestoreSettings() {
    ckbBatchRepeat->setChecked(ReadTicked("BatchRepeat"));
    neRepeatInterval->setValue(ReadNumber("RepeatInterval"));
    ckbBatchRepeatRandomize->setChecked(ReadTicked("BatchRepeatRandomize"));
    neMessageSendInterval->setValue(ReadNumber("MessageSendInterval"));
    ckbMessageSendRandomize->setChecked(ReadTicked("MessageSendRandomize"));
    ckbRandomizeMessageOrder->setChecked(ReadTicked("RandomizeMessageOrder"));
    // A default of -1 lies outside the range, so a missing or unreadable key keeps the current
    // index.
    const int32_t sendPattern = TUtilities::StrToIntDef(TUtilities::GetFormKey(FormName, "ReceiverSendPattern"), -1);
    if (sendPattern >= spSequential && sendPattern <= spAll) cbReceiverSendPattern->setCurrentIndex(sendPattern);
    // A missing count reads as 0, which the count's tooltip describes as repeating indefinitely.
    neRepeatCount->setValue(ReadNumber("RepeatCount"));
}

void TfmBatchSettings::SaveSettings() {
    WriteTicked("BatchRepeat", ckbBatchRepeat);
    WriteNumber("RepeatInterval", neRepeatInterval->value());
    WriteTicked("BatchRepeatRandomize", ckbBatchRepeatRandomize);
    WriteTicked("RandomizeMessageOrder", ckbRandomizeMessageOrder);
    WriteNumber("ReceiverSendPattern", cbReceiverSendPattern->currentIndex());
    WriteNumber("MessageSendInterval", neMessageSendInterval->value());
    WriteTicked("MessageSendRandomize", ckbMessageSendRandomize);
    WriteNumber("RepeatCount", neRepeatCount->value());
}

bool TfmBatchSettings::AcceptDialog() {
    // This is a reference into FBatchSettings, so every setter below changes the batch settings
    // themselves.
    TMessageListSchedule& schedule = FBatchSettings.MessageListSchedule();
    // The dialog offers seconds only.
    schedule.SetRepeatIntervalUnit(TRepeatUnit::ruSecond);

    // Nothing but the repeat unit has been written into FBatchSettings yet, so a refusal here or
    // below leaves the rest of the batch settings as they were.
    if (IsBlank(ebBatchName->text().toStdString())) {
        TMessageBoxes::ShowError(this, "You must enter a batch name.");
        return false;
    }
    // These are row numbers in ckEventSources, used below as indexes into FEventSources.
    const std::vector<int> ticked = EventSourceSelect::TickedRows(ckEventSources);
    if (ticked.empty()) {
        TMessageBoxes::ShowError(this, "You must select at least one event source.");
        return false;
    }
    // The service reads the interval as a signed 32-bit number, so a negative one (which would
    // travel as its unsigned pattern, -100 as 4294967196) is refused here, while every setting
    // is still on screen, and not remembered.
    if (neMessageSendInterval->value() < 0) {
        TMessageBoxes::ShowError(this, "The message send interval must be from 0 to 2147483647 MSec.");
        neMessageSendInterval->setFocus();
        return false;
    }

    FBatchSettings.SetBatchName(ebBatchName->text().toStdString());
    schedule.SetRepeatEvent(ckbBatchRepeat->isChecked());
    // Without repeating, interval and count keep a new schedule's defaults.
    if (ckbBatchRepeat->isChecked()) {
        schedule.SetRepeatInterval(neRepeatInterval->value());
        schedule.SetRepeatCount(neRepeatCount->value());
    }
    schedule.SetRandomRepeatInterval(ckbBatchRepeatRandomize->isChecked());
    // The cast keeps the value unchanged, because a negative interval was refused above:
    // 2147483647 stays 2147483647.
    schedule.SetMessageIntervalMSec(static_cast<uint32_t>(neMessageSendInterval->value()));
    schedule.SetRandomMessageInterval(ckbMessageSendRandomize->isChecked());
    schedule.SetRandomMessageOrder(ckbRandomizeMessageOrder->isChecked());

    TEventSourceList& sources = FBatchSettings.EventSources();
    // Clearing first means a second accepted OK replaces the sources instead of appending
    // duplicates.
    sources.Clear();
    for (const int row : ticked) sources.Add(FEventSources[row]);
    // The combo index goes in as the pattern itself, relying on the item order matching the
    // send-pattern values.
    FBatchSettings.SetSendPattern(cbReceiverSendPattern->currentIndex());

    // Saving only after every check has passed means the remembered values always come from an
    // accepted dialog.
    SaveSettings();
    return true;
}

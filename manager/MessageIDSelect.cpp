/*
 * Picks a message identifier through the shared choice dialog. The base is given the captions and
 * the fill function, and List() supplies its combo box. Under the list, three caption/value rows
 * show the severity, facility and low 16-bit code of the current choice. These rows are hidden
 * while nothing is selected.
 */
#include "manager/MessageIDSelect.h"
#include "manager/ManagerApplication.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "core/Format.h"
#include "core/MessageFile.h"
#include "manager/MessageChoiceLists.h"

TfmMessageIDSelect::TfmMessageIDSelect(QWidget* AOwner)
    : TfmChoiceSelect(AOwner,
                      {"Message ID", "Select Facility", "cbMessageID", "Message ID", "You must select a Message ID."},
                      TMessageChoiceLists::FillMessageIDs),
      cbMessageID(List()) {
    auto* layout = new QGridLayout(pnModal);
    layout->setColumnStretch(1, 1);
    layout->addWidget(cbMessageID, 0, 0, 1, 2);
    int row = 1;
    // Adds one caption/value row at the current row, moves the counter down and returns the value
    // label for later updates.
    const auto addDetail = [&](const char* ACaption, const char* AName) {
        auto* caption = new QLabel(ACaption, pnModal);
        auto* value = new QLabel(pnModal);
        value->setObjectName(AName);
        caption->setBuddy(value);  // the caption labels its value
        layout->addWidget(caption, row, 0);
        layout->addWidget(value, row, 1);
        ++row;
        return value;
    };
    lbSeverity = addDetail("Severity:", "lbSeverity");
    lbFacility = addDetail("Facility", "lbFacility");
    lbFacilityCode = addDetail("Facility Code:", "lbFacilityCode");
    // The row after the last detail row absorbs extra height.
    layout->setRowStretch(row, 1);
    SetClientSize(300, 190);

    // Runs once before the signal is connected, so the details match whatever is selected when the
    // dialog opens.
    cbMessageIDChange();
    connect(cbMessageID, &QComboBox::currentIndexChanged, this, Guarded([this] { cbMessageIDChange(); }));
}

void TfmMessageIDSelect::cbMessageIDChange() {
    if (cbMessageID->currentIndex() < 0)
        ClearDetails();
    else
        ShowDetails(SelectedValue(cbMessageID));
}

void TfmMessageIDSelect::SetDetail(QLabel* AValue, const char* ACaption, const QString& AText) {
    AValue->setText(AText);
    const QString caption(ACaption);
    // An empty value leaves just the caption as the accessible name, so a cleared row is not read
    // as "Severity: ".
    AValue->setAccessibleName(AText.isEmpty() ? caption : caption + ": " + AText);
}

void TfmMessageIDSelect::ShowDetails(uint32_t AMessageID) {
    SetDetail(lbFacility, "Facility", QString::fromStdString(TMessageFile::GetFacilityStringFromMessageID(AMessageID)));
    SetDetail(lbSeverity, "Severity", QString::fromStdString(TMessageFile::GetSeverityStringFromMessageID(AMessageID)));
    // Only the low 16 bits are shown, as four hex digits: 4096 gives "0x1000".
    SetDetail(lbFacilityCode, "Facility Code", QString::fromStdString(Format("0x%.4x", AMessageID & 0xFFFFu)));
    // The rows become visible again after ClearDetails has hidden them.
    for (QLabel* label : {lbSeverity, lbFacility, lbFacilityCode}) label->setVisible(true);
}

void TfmMessageIDSelect::ClearDetails() {
    SetDetail(lbSeverity, "Severity", QString());
    SetDetail(lbFacility, "Facility", QString());
    SetDetail(lbFacilityCode, "Facility Code", QString());
    for (QLabel* label : {lbSeverity, lbFacility, lbFacilityCode}) label->setVisible(false);
}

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
    auto* layout = new QGridLayout(gbModal);
    layout->setColumnStretch(1, 1);
    layout->addWidget(cbMessageID, 0, 0, 1, 2);
    int row = 1;
    const auto addDetail = [&](const char* ACaption, const char* AName, const char* AAccessibleName) {
        auto* caption = new QLabel(ACaption, gbModal);
        auto* value = new QLabel(gbModal);
        value->setObjectName(AName);
        value->setAccessibleName(AAccessibleName);
        layout->addWidget(caption, row, 0);
        layout->addWidget(value, row, 1);
        ++row;
        return value;
    };
    lbSeverity = addDetail("Severity:", "lbSeverity", "Severity");
    lbFacility = addDetail("Facility", "lbFacility", "Facility");
    lbFacilityCode = addDetail("Facility Code:", "lbFacilityCode", "Facility Code");
    layout->setRowStretch(row, 1);
    SetClientSize(300, 190);

    cbMessageIDChange();
    connect(cbMessageID, &QComboBox::currentIndexChanged, this, Guarded([this] { cbMessageIDChange(); }));
}

void TfmMessageIDSelect::cbMessageIDChange() {
    if (cbMessageID->currentIndex() < 0)
        ClearDetails();
    else
        ShowDetails(SelectedValue(cbMessageID));
}

void TfmMessageIDSelect::ShowDetails(uint32_t AMessageID) {
    lbFacility->setText(QString::fromStdString(TMessageFile::GetFacilityStringFromMessageID(AMessageID)));
    lbSeverity->setText(QString::fromStdString(TMessageFile::GetSeverityStringFromMessageID(AMessageID)));
    lbFacilityCode->setText(QString::fromStdString(Format("0x%.4x", AMessageID & 0xFFFFu)));
    for (QLabel* label : {lbSeverity, lbFacility, lbFacilityCode}) label->setVisible(true);
}

void TfmMessageIDSelect::ClearDetails() {
    for (QLabel* label : {lbSeverity, lbFacility, lbFacilityCode}) {
        label->clear();
        label->setVisible(false);
    }
}

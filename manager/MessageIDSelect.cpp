#include "manager/MessageIDSelect.h"
#include "manager/ManagerApplication.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "core/Format.h"
#include "core/MessageFile.h"
#include "core/Utilities.h"
#include "manager/MessageBoxes.h"
#include "manager/MessageChoiceLists.h"

namespace {
constexpr char FormName[] = "MessageID";
constexpr char SelectedIndex[] = "SelectedIndex";
}  // namespace

TfmMessageIDSelect::TfmMessageIDSelect(QWidget* AOwner) : TfmBaseModalForm(AOwner) {
    setWindowTitle("Message ID");
    gbModal->setTitle("Select Facility");
    cbMessageID = new QComboBox(gbModal);
    cbMessageID->setObjectName("cbMessageID");
    cbMessageID->setAccessibleName("Message ID");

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

    ClearDetails();
    TMessageChoiceLists::FillMessageIDs(cbMessageID);
    TMessageChoiceLists::SelectStoredIndex(cbMessageID, FormName, SelectedIndex);
    cbMessageIDChange();
    connect(cbMessageID, &QComboBox::currentIndexChanged, this, Guarded([this] { cbMessageIDChange(); }));
}

void TfmMessageIDSelect::cbMessageIDChange() {
    if (cbMessageID->currentIndex() < 0)
        ClearDetails();
    else
        ShowDetails(TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(cbMessageID)));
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

bool TfmMessageIDSelect::AcceptDialog() {
    if (cbMessageID->currentIndex() < 0) {
        TMessageBoxes::ShowError(this, "You must select a Message ID.");
        return false;
    }
    FMessageID = TUtilities::StrToUInt32(TMessageChoiceLists::SelectedValueText(cbMessageID));
    TMessageChoiceLists::StoreSelectedIndex(cbMessageID, FormName, SelectedIndex);
    return true;
}

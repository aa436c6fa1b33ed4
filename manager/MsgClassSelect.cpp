/*
 * Asks for a message class in a single line edit, and accepts only text that is not blank once its
 * ends are trimmed.
 */
#include "manager/MsgClassSelect.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/BlankText.h"
#include "manager/LineEditSetup.h"
#include "manager/MessageBoxes.h"

TfmMsgClassSelect::TfmMsgClassSelect(QWidget* AOwner) : TfmBaseModalForm(AOwner) {
    setWindowTitle("Msg Class");
    gbModal->setTitle("Enter Message Class");
    ebMsgClass = new QLineEdit(pnModal);
    AllowAnyLength(ebMsgClass);
    ebMsgClass->setObjectName("ebMsgClass");
    ebMsgClass->setAccessibleName("Message Class");
    auto* layout = new QVBoxLayout(pnModal);
    layout->addWidget(ebMsgClass);
    layout->addStretch(1);
    SetClientSize(320, 120);
}

bool TfmMsgClassSelect::AcceptDialog() {
    // The trimmed text is kept even when it is refused. An empty result shows an error and keeps
    // the dialog open.
    FMsgClass = std::string(TrimBlanks(ebMsgClass->text().toStdString()));
    if (FMsgClass.empty()) {
        TMessageBoxes::ShowError(this, "You must enter a Message Class.");
        return false;
    }
    return true;
}

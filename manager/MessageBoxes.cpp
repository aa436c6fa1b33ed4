#include "manager/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

TMessageBoxes::TResponder& Responder() {
    static TMessageBoxes::TResponder responder;
    return responder;
}

}  // namespace

void TMessageBoxes::ShowError(QWidget* AParent, const std::string& AText) {
    Show(TMessageBoxKind::mbError, AParent, AText);
}

void TMessageBoxes::ShowInformation(QWidget* AParent, const std::string& AText) {
    Show(TMessageBoxKind::mbInformation, AParent, AText);
}

bool TMessageBoxes::Confirm(QWidget* AParent, const std::string& AText) {
    return Show(TMessageBoxKind::mbConfirmation, AParent, AText);
}

void TMessageBoxes::SetResponder(TResponder AResponder) { Responder() = std::move(AResponder); }

bool TMessageBoxes::Show(TMessageBoxKind AKind, QWidget* AParent, const std::string& AText) {
    if (Responder()) return Responder()(AKind, AText);
    if (!AParent) AParent = QApplication::activeWindow();
    const QString title = QApplication::applicationName();
    const QString text = QString::fromStdString(AText);
    switch (AKind) {
        case TMessageBoxKind::mbError:
            QMessageBox::critical(AParent, title, text, QMessageBox::Ok);
            return false;
        case TMessageBoxKind::mbInformation:
            QMessageBox::information(AParent, title, text, QMessageBox::Ok);
            return false;
        case TMessageBoxKind::mbConfirmation:
            return QMessageBox::question(AParent, title, text, QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
    }
    return false;
}

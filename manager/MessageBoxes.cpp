/*
 * Every box goes through Show or AskToSave. A set responder answers in place of a real box, and
 * the responders live in function-local statics that start empty. A save question is tried in this
 * order: the save responder, then the general responder (answered Cancel), then a real box.
 * Without a parent, the active window is used.
 */
#include "manager/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Built on first use and empty until SetResponder fills it. An empty function makes real boxes
// appear.
TMessageBoxes::TResponder& Responder() {
    static TMessageBoxes::TResponder responder;
    return responder;
}

TMessageBoxes::TSaveResponder& SaveResponder() {
    static TMessageBoxes::TSaveResponder responder;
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

TSaveChoice TMessageBoxes::AskToSave(QWidget* AParent, const std::string& AText) {
    // The save responder wins over the general responder, so a test can answer save questions
    // while other boxes go elsewhere.
    if (SaveResponder()) return SaveResponder()(AText);
    if (Responder()) {
        Responder()(TMessageBoxKind::mbSaveQuestion, AText);
        // The general responder's result is ignored here. Cancel keeps the caller from discarding
        // or saving anything.
        return TSaveChoice::scCancel;
    }
    const auto box = MakeSaveQuestion(AParent, AText);
    // exec returns the button pressed. Escape gives Cancel, as set in MakeSaveQuestion.
    switch (box->exec()) {
        case QMessageBox::Save: return TSaveChoice::scSave;
        case QMessageBox::Discard: return TSaveChoice::scDiscard;
        default: return TSaveChoice::scCancel;  // also the box closed by its title bar
    }
}

std::unique_ptr<QMessageBox> TMessageBoxes::MakeSaveQuestion(QWidget* AParent, const std::string& AText) {
    if (!AParent) AParent = QApplication::activeWindow();
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QApplication::applicationName(),
                                             QString::fromStdString(AText),
                                             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, AParent);
    box->setObjectName("mbSaveQuestion");
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

void TMessageBoxes::SetResponder(TResponder AResponder) { Responder() = std::move(AResponder); }

void TMessageBoxes::SetSaveResponder(TSaveResponder AResponder) { SaveResponder() = std::move(AResponder); }

bool TMessageBoxes::Show(TMessageBoxKind AKind, QWidget* AParent, const std::string& AText) {
    // A set responder answers every kind, mbSaveQuestion included, and its result is returned
    // directly.
    if (Responder()) return Responder()(AKind, AText);
    if (!AParent) AParent = QApplication::activeWindow();
    const QString title = QApplication::applicationName();
    const QString text = QString::fromStdString(AText);
    switch (AKind) {
        // Error and information boxes have no answer, so they return false.
        case TMessageBoxKind::mbError: QMessageBox::critical(AParent, title, text, QMessageBox::Ok); return false;
        case TMessageBoxKind::mbInformation:
            QMessageBox::information(AParent, title, text, QMessageBox::Ok);
            return false;
        case TMessageBoxKind::mbConfirmation:
            return QMessageBox::question(AParent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        // With no general responder, AskToSave still consults a set save responder. Only Save
        // counts as true.
        case TMessageBoxKind::mbSaveQuestion: return AskToSave(AParent, AText) == TSaveChoice::scSave;
    }
    return false;
}

#include "manager/BaseModalForm.h"
#include "manager/ManagerApplication.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "manager/LabelledControls.h"
#include "manager/ScreenFit.h"

TfmBaseModalForm::TfmBaseModalForm(QWidget* AOwner)
    : QDialog(AOwner ? AOwner : QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint |
                                                                  Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                                  Qt::MSWindowsFixedSizeDialogHint) {
    QFont font("Calibri");
    font.setPixelSize(15);
    setFont(font);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);

    // The controls scroll only when the screen is too small for the dialog;
    // the area itself never takes the focus.
    sbModal = new QScrollArea(this);
    sbModal->setObjectName("sbModal");
    sbModal->setFrameShape(QFrame::NoFrame);
    sbModal->setWidgetResizable(true);
    sbModal->setFocusPolicy(Qt::NoFocus);
    RzPanel1 = new QFrame(sbModal);
    RzPanel1->setObjectName("RzPanel1");
    auto* panel = new QVBoxLayout(RzPanel1);
    panel->setContentsMargins(6, 6, 6, 6);
    gbModal = new QGroupBox(RzPanel1);
    gbModal->setObjectName("gbModal");
    panel->addWidget(gbModal);
    pnModal = GroupClient(gbModal);
    pnModal->setObjectName("pnModal");
    sbModal->setWidget(RzPanel1);
    frame->addWidget(sbModal, 1);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName("pnBottom");
    pnBottom->setFixedHeight(27 + 8);
    auto* bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(6, 0, 6, 6);
    bottom->addStretch(1);
    pnOKCancel = new QFrame(pnBottom);
    pnOKCancel->setObjectName("pnOKCancel");
    auto* buttons = new QHBoxLayout(pnOKCancel);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnOK = new QPushButton("&OK", pnOKCancel);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("&Cancel", pnOKCancel);
    btnCancel->setObjectName("btnCancel");
    // Enter and Esc are ours (eventFilter), not the dialog's default button.
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    bottom->addWidget(pnOKCancel);
    frame->addWidget(pnBottom);

    connect(btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guarded([this] { btnCancelClick(); }));

    // Key preview: the dialog sees every key of its own controls first.
    qApp->installEventFilter(this);
}

void TfmBaseModalForm::btnOKClick() {
    if (AcceptDialog()) accept();
}

void TfmBaseModalForm::btnCancelClick() { reject(); }

void TfmBaseModalForm::SetClientSize(int AWidth, int AHeight) {
    const QSize wanted(AWidth, AHeight);
    const QSize fitted = FittedSize(wanted, WindowRoom(this));
    // A dialog that has its size lays its controls out in it, as tight as that is; only
    // one the screen made smaller scrolls them when they need more.
    RzPanel1->setMinimumSize(fitted == wanted ? QSize(1, 1) : QSize(0, 0));
    setFixedSize(fitted);
}

void TfmBaseModalForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // The buttons are made before a dialog's own controls, so they come first in
    // the focus chain: the dialog opens on its first control instead, unless it
    // chose one itself. Tab then runs through the controls, then OK and Cancel.
    QWidget* focus = focusWidget();
    if (focus && focus != btnOK && focus != btnCancel) return;
    for (QWidget* w = gbModal->nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (gbModal->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TfmBaseModalForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress || !AWatched->isWidgetType()) return false;
    if (static_cast<QWidget*>(AWatched)->window() != this) return false;
    switch (static_cast<QKeyEvent*>(AEvent)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter presses the button that has the focus, as on every desktop (Cancel
            // cancels); anywhere else it is the dialog's OK.
            if (auto* button = qobject_cast<QPushButton*>(AWatched)) {
                if (button->isEnabled()) RunGuarded([button] { button->click(); });
                return true;
            }
            RunGuarded([this] { btnOKClick(); });
            return true;
        case Qt::Key_Escape: RunGuarded([this] { btnCancelClick(); }); return true;
        default: return false;
    }
}

#pragma once
// The base of the console's modal dialogs: a fixed frame whose group box
// `gbModal` holds the dialog's own controls (made in its client `pnModal`),
// OK and Cancel in a bottom bar, Enter for OK (on a focused button: that
// button) and Esc for Cancel seen before the focused control, and one
// acceptance check that decides whether OK may close the dialog.
//
// Opener's side, for every dialog:
//   TfmMsgClassSelect dialog(this);
//   if (dialog.exec() == QDialog::Accepted) use(dialog.MsgClass());

#include <QDialog>

class QFrame;
class QGroupBox;
class QPushButton;
class QScrollArea;

class TfmBaseModalForm : public QDialog {
    Q_OBJECT

public:
    explicit TfmBaseModalForm(QWidget* AOwner = nullptr);

    // Validates the controls; shows the reason and returns false when they are
    // not acceptable, else copies them into the dialog's result, remembers the
    // choices and returns true.
    virtual bool AcceptDialog() = 0;

    void btnOKClick();
    void btnCancelClick();

protected:
    // The window's client area, in pixels, as a dialog is laid out for. On a
    // screen too small for it (a 2x screen) the window takes what the screen
    // has and its controls scroll above the bottom bar, which stays in view.
    void SetClientSize(int AWidth, int AHeight);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

    QScrollArea* sbModal;
    QFrame* RzPanel1;
    QGroupBox* gbModal;
    // The group's client: each dialog makes its controls and their layout here,
    // so that the group's caption labels the group, not every control in it.
    QWidget* pnModal;
    QFrame* pnBottom;
    QFrame* pnOKCancel;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

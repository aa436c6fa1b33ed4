#pragma once
// The base of the console's modal dialogs: a fixed frame whose group box
// `gbModal` holds the dialog's own controls, OK and Cancel in a bottom bar,
// Enter for OK and Esc for Cancel seen before the focused control, and one
// acceptance check that decides whether OK may close the dialog.
//
// Opener's side, for every dialog:
//   TfmMsgClassSelect dialog(this);
//   if (dialog.exec() == QDialog::Accepted) use(dialog.MsgClass());

#include <QDialog>

class QFrame;
class QGroupBox;
class QPushButton;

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
    // The window's client area, in pixels, as a dialog is laid out for.
    void SetClientSize(int AWidth, int AHeight);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

    QFrame* RzPanel1;
    QGroupBox* gbModal;
    QFrame* pnBottom;
    QFrame* pnOKCancel;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

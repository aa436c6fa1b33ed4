#pragma once
// Captions of the dialogs' controls: a label beside or above its control whose mnemonic
// gives the control the focus.
//   lbUserName = AddFormRow(layout, "User Name", ebUserName, "ebUserName");

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

// A label with ACaption for AControl, in AControl's parent.
QLabel* BuddyLabel(const char* ACaption, QWidget* AControl);

// Names AControl AName and adds it to ALayout as a row under its caption; the caption's label.
QLabel* AddFormRow(QFormLayout* ALayout, const char* ACaption, QWidget* AControl, const char* AName);

// A plain widget filling AGroup, to make AGroup's controls and their layout in: a control
// whose parent is a titled group box is labelled by the group's caption as well as its
// own, so a screen reader would read the group's caption with each of them.
QWidget* GroupClient(QGroupBox* AGroup);

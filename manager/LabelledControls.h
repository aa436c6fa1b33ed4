#pragma once
// Captions of the dialogs' controls: a label beside or above its control whose mnemonic
// gives the control the focus.
//   lbUserName = AddFormRow(layout, "User Name", ebUserName, "ebUserName");

class QFormLayout;
class QLabel;
class QWidget;

// A label with ACaption for AControl, in AControl's parent.
QLabel* BuddyLabel(const char* ACaption, QWidget* AControl);

// Names AControl AName and adds it to ALayout as a row under its caption; the caption's label.
QLabel* AddFormRow(QFormLayout* ALayout, const char* ACaption, QWidget* AControl, const char* AName);

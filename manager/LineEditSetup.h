#pragma once
// Settings that several dialogs give their one-line edits.

class QLineEdit;

// Typed text shows as "*" characters (the style's own echo may be a dot).
void ShowAsPassword(QLineEdit* AEdit);

// Takes text of any length: Qt's default cuts at 32,767 characters, which would
// shorten a message or class loaded from a file without a word when it is edited.
void AllowAnyLength(QLineEdit* AEdit);

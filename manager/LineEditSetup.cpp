/*
 * Applies two settings to a QLineEdit, so each dialog sets up its edits the same way.
 */
#include "manager/LineEditSetup.h"

#include <QLineEdit>
#include <limits>

void ShowAsPassword(QLineEdit* AEdit) {
    AEdit->setEchoMode(QLineEdit::Password);
    AEdit->setStyleSheet("lineedit-password-character: 42");  // '*'
}

// The largest int is the largest length setMaxLength accepts.
void AllowAnyLength(QLineEdit* AEdit) { AEdit->setMaxLength(std::numeric_limits<int>::max()); }

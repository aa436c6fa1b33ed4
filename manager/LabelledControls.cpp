/*
 * Makes captions tied to their controls through setBuddy, so a caption's mnemonic focuses its
 * control. Also makes a margin-free client widget for group boxes.
 */
#include "manager/LabelledControls.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

QLabel* BuddyLabel(const char* ACaption, QWidget* AControl) {
    // The label gets the control's current parent, so the control must be parented before this
    // call.
    auto* label = new QLabel(ACaption, AControl->parentWidget());
    label->setBuddy(AControl);
    return label;
}

QLabel* AddFormRow(QFormLayout* ALayout, const char* ACaption, QWidget* AControl, const char* AName) {
    AControl->setObjectName(AName);
    QLabel* label = BuddyLabel(ACaption, AControl);
    ALayout->addRow(label, AControl);
    return label;
}

QWidget* GroupClient(QGroupBox* AGroup) {
    auto* layout = new QVBoxLayout(AGroup);
    // Zero margins let the client cover the group box's whole area.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* client = new QWidget(AGroup);
    layout->addWidget(client);
    return client;
}

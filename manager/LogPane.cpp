#include "manager/LogPane.h"

#include <QTextBlock>

namespace {
// How long a line may wait for the ones behind it.
constexpr int FlushIntervalMs = 25;
}  // namespace

TLogPane::TLogPane(QWidget* AParent) : QPlainTextEdit(AParent) {
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &TLogPane::Flush);
}

void TLogPane::AppendLine(const QString& ALine) {
    FWaiting.append(ALine);
    // A quiet pane shows its line at once; lines that follow within the interval
    // wait for the timer and go in together.
    if (FFlushTimer.isActive()) return;
    Flush();
    FFlushTimer.start();
}

void TLogPane::Flush() {
    if (FWaiting.isEmpty()) return;
    appendPlainText(FWaiting.join('\n'));
    FWaiting.clear();
}

QStringList TLogPane::Lines() {
    Flush();
    QStringList lines;
    if (document()->isEmpty()) return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) lines.append(block.text());
    return lines;
}

void TLogPane::ClearLines() {
    FWaiting.clear();
    clear();
}

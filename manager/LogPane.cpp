#include "manager/LogPane.h"

#include <QScrollBar>
#include <QTextBlock>

namespace {
// How long a line may wait for the ones behind it.
constexpr int FlushIntervalMs = 25;
}  // namespace

TLogPane::TLogPane(QWidget* AParent) : QPlainTextEdit(AParent) {
    FFlushTimer.setSingleShot(true);
    FFlushTimer.setInterval(FlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, &TLogPane::Flush);

    // The pane follows new lines while its view is at the end, as a terminal does; scrolled up,
    // it stays where the operator reads. The editor's own rule (scroll on append only when at
    // the end just then) loses the end when the range changes under a still value: made large
    // enough to hold every line, the view is at 0 = the end; made small again, 0 is the top,
    // and every line after lands out of view. So whether it follows is kept here, and a change
    // of range takes a following view to the new end.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int AValue) { FFollowing = AValue >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int AMaximum) {
        if (FFollowing) bar->setValue(AMaximum);
    });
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

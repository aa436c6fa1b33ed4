#pragma once
// The main window's log pane. Lines arrive one call at a time; a burst of them
// is shown in one insertion, so it costs one layout and one repaint instead of
// one per line:
//   pane.AppendLine("first");   // shown at once when the pane was quiet
//   pane.AppendLine("second");  // a moment later, with whatever follows it
// Reading or clearing through the pane's own operations includes waiting lines.
// The newest line stays in view as lines come, whatever resizing happens, unless
// the operator has scrolled up; scrolled back to the end, the pane follows again.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

class TLogPane : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TLogPane(QWidget* AParent = nullptr);

    void AppendLine(const QString& ALine);
    // Shows the waiting lines now.
    void Flush();
    // Every line, waiting ones included.
    QStringList Lines();
    // Empties the pane and drops the waiting lines.
    void ClearLines();

private:
    QStringList FWaiting;
    QTimer FFlushTimer;
    bool FFollowing = true;  // the view is at the end and stays there
};

#include "manager/WaitedWindowEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

// Long enough for the events that came during a wait, short enough not to be noticed.
constexpr int DeliveryTimeLimitMs = 50;

class TInputDiscarder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        switch (AEvent->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove: return true;
            default: return false;
        }
    }
};

}  // namespace

void DeliverWindowEventsThatWaited() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return;
    // Qt counts a close asked for by the window system as user input, so all events are
    // delivered, input to the filter that drops it; until none is left (one may take two
    // passes), for a short while at most.
    TInputDiscarder discarder;
    application->installEventFilter(&discarder);
    QCoreApplication::processEvents(QEventLoop::AllEvents, DeliveryTimeLimitMs);
    application->removeEventFilter(&discarder);
}

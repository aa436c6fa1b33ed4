#include "manager/ManagerApplication.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>
#include <exception>

#include "manager/GridCommands.h"

#include "manager/MessageBoxes.h"

TManagerApplication::TManagerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("PlintharManager");
}

namespace {

// Shift+F10 opens the focused control's context menu, as the Menu key does, which most
// laptop keyboards lack. The menu opens at the control's current cell or text cursor.
bool OpensContextMenu(QObject* AReceiver, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress || !AReceiver->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier) return false;
    auto* widget = static_cast<QWidget*>(AReceiver);
    QPoint position;
    if (const auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        // An item view's menu is placed over its viewport.
        position = KeyboardMenuPosition(view);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, position, view->viewport()->mapToGlobal(position));
        QCoreApplication::sendEvent(widget, &menu);
        return true;
    }
    const QRect cursor = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    position = cursor.isValid() ? cursor.center() : widget->rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, position, widget->mapToGlobal(position));
    QCoreApplication::sendEvent(widget, &menu);
    return true;
}

}  // namespace

bool TManagerApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    bool result = false;
    if (OpensContextMenu(AReceiver, AEvent)) return true;
    RunGuarded([&] { result = QApplication::notify(AReceiver, AEvent); });
    return result;
}

void RunGuarded(const std::function<void()>& AHandler) {
    try {
        AHandler();
    } catch (const std::exception& e) {
        TMessageBoxes::ShowError(nullptr, e.what());
    } catch (...) {
        TMessageBoxes::ShowError(nullptr, "Unknown error");
    }
}

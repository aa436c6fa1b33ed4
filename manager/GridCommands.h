#pragma once
// What every grid of the console offers a keyboard: Tab and Shift+Tab leave the
// grid for the next and previous control (the arrow keys move between cells),
// its commands have shortcuts that work while the grid has the focus and show
// in its menu, and sorting, which a mouse does on the header, is a menu of the
// grid's and also the header's context menu:
//   KeepTabForFocus(gMessages);
//   SetGridShortcuts(gMessages, ppmiNew, {Qt::Key_Insert, QKeySequence(Qt::CTRL | Qt::Key_N)});
//   ppmMessages->addMenu(AddSortMenu(gMessages, ppmMessages));

#include <QKeySequence>
#include <QList>

class QAbstractItemView;
class QAction;
class QMenu;
class QPoint;
class QTableView;
class QWidget;

void KeepTabForFocus(QAbstractItemView* AView);

// AAction runs on AKeys while AView (or a child of it) has the focus; its menu
// shows the first of them.
void SetGridShortcuts(QWidget* AView, QAction* AAction, const QList<QKeySequence>& AKeys);

// A "Sort By" menu (owned by AOwner) over AView's columns: one item per column,
// the sorted one checked, "Descending" for the order and "List Order" for none.
// It opens also as the context menu of AView's header.
QMenu* AddSortMenu(QTableView* AView, QWidget* AOwner);

// Where a context menu asked for by key opens over AView: at its current cell,
// else at its top-left corner; in AView's viewport coordinates.
QPoint KeyboardMenuPosition(const QAbstractItemView* AView);

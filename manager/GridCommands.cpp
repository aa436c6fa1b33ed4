/*
 * Gives a grid keyboard access. Tab is taken away from the view so the focus moves on, and
 * commands are attached to the view as shortcut actions. Keyboard-opened menus are placed at the
 * current cell. AddSortMenu builds a menu that is rebuilt from the model and header each time it
 * opens, and that also pops up as the header's context menu.
 */
#include "manager/GridCommands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

// With tab navigation off, Tab moves to the next widget in focus order instead of the next cell.
void KeepTabForFocus(QAbstractItemView* AView) { AView->setTabKeyNavigation(false); }

void SetGridShortcuts(QWidget* AView, QAction* AAction, const QList<QKeySequence>& AKeys) {
    AAction->setShortcuts(AKeys);
    // This context makes the keys work only while focus is in AView or a child of it, so the same
    // keys in another grid run that grid's own action.
    AAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    AAction->setShortcutVisibleInContextMenu(true);
    AView->addAction(AAction);
}

QPoint KeyboardMenuPosition(const QAbstractItemView* AView) {
    const QRect cell = AView->visualRect(AView->currentIndex());
    // An invalid current index, or a cell scrolled out of the viewport, fails this test and falls
    // back to the corner.
    if (cell.isValid() && AView->viewport()->rect().intersects(cell)) return cell.bottomLeft();
    return QPoint(0, 0);
}

QMenu* AddSortMenu(QTableView* AView, QWidget* AOwner) {
    auto* menu = new QMenu("Sort By", AOwner);
    // e.g. a view named "gMessages" gives "gMessagesSortMenu".
    menu->setObjectName(AView->objectName() + "SortMenu");
    QHeaderView* header = AView->horizontalHeader();
    // The items are made afresh each time, so they follow the columns and the
    // sort the header shows now.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [AView, menu, header] {
        menu->clear();
        QAbstractItemModel* model = AView->model();
        const int sorted = header->sortIndicatorSection();
        // A header section of -1, or one past the model's columns, counts as unsorted: no column
        // item is checked, and Descending and List Order are disabled.
        const bool sortedNow = sorted >= 0 && model && sorted < model->columnCount();
        // The order is taken when the menu opens, so choosing a column keeps it, e.g. descending
        // on column 2, then column 0, sorts column 0 descending.
        const Qt::SortOrder order = sortedNow ? header->sortIndicatorOrder() : Qt::AscendingOrder;
        // The group makes the column items exclusive, so only one shows checked.
        auto* columns = new QActionGroup(menu);
        for (int column = 0; model && column < model->columnCount(); ++column) {
            QAction* item = menu->addAction(model->headerData(column, Qt::Horizontal).toString());
            item->setCheckable(true);
            item->setChecked(sortedNow && column == sorted);
            columns->addAction(item);
            QObject::connect(item, &QAction::triggered, AView,
                             [AView, column, order] { AView->sortByColumn(column, order); });
        }
        menu->addSeparator();
        QAction* descending = menu->addAction("Descending");
        descending->setCheckable(true);
        descending->setChecked(order == Qt::DescendingOrder);
        descending->setEnabled(sortedNow);
        // Uses the column captured at opening; the item is enabled only when that column was
        // valid.
        QObject::connect(descending, &QAction::triggered, AView, [AView, sorted](bool AChecked) {
            AView->sortByColumn(sorted, AChecked ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        QAction* listOrder = menu->addAction("List Order");
        listOrder->setEnabled(sortedNow);
        QObject::connect(listOrder, &QAction::triggered, AView,
                         [AView] { AView->sortByColumn(-1, Qt::AscendingOrder); });
    });
    // With CustomContextMenu the header emits customContextMenuRequested in header coordinates,
    // which are mapped to global ones for popup.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, menu,
                     [menu, header](const QPoint& APos) { menu->popup(header->mapToGlobal(APos)); });
    return menu;
}

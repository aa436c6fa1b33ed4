/*
 * Finds the room a window has on its screen, falling back to the primary screen and then to an
 * unbounded size, and clamps a wanted size to that room.
 */
#include "manager/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

QSize WindowFrameAllowance() { return QSize(8, 40); }

QSize WindowRoom(const QWidget* AWindow) {
    const QScreen* screen = AWindow ? AWindow->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QSize(INT_MAX, INT_MAX);
    // On a screen whose available area is 960x540, the room is 952x500.
    return screen->availableGeometry().size() - WindowFrameAllowance();
}

QSize FittedSize(const QSize& AWanted, const QSize& ARoom) { return AWanted.boundedTo(ARoom); }

#pragma once
// Windows that fit the screen they open on: a window laid out for a 1x screen
// of 1280x720 must still show whole on a 2x screen of 1920x1080, whose room is
// 960x540 in the pixels a window is laid out in.
//   setFixedSize(FittedSize(QSize(520, 680), WindowRoom(this)));

#include <QSize>

class QWidget;

// The room a window has on the screen it opens on, in layout pixels, less what
// the window manager's frame around it takes; an unbounded room when there is
// no screen.
QSize WindowRoom(const QWidget* AWindow);

// The frame's share of a screen: the title bar and the borders.
QSize WindowFrameAllowance();

// AWanted, shrunk where it exceeds ARoom.
QSize FittedSize(const QSize& AWanted, const QSize& ARoom);

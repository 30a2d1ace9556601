#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

// Placing the shell's own windows.
namespace WindowPlacement {

// Room kept for the window manager's frame while a window has none yet: its title bar above.
inline constexpr QMargins kAssumedDecoration{0, 30, 0, 0};

// Centres the window on the primary screen's available area.
void centreOnScreen(QWidget* window);
// Shows the window, above the others and active.
void bringToFront(QWidget* window);
// bringToFront, and again each `waitMs` while the window is shown but still not on screen, at
// most `tries` times: a window manager that starts at the same moment may lose the request.
void bringToFrontUntilOnScreen(QWidget* window, int waitMs = 4000, int tries = 3);

// The geometry (inside the window manager's `decoration`) that puts the whole window, frame
// and title bar included, on the screen it shows most on (the nearest one when on none):
// smaller when it is larger than that screen, moved when it reaches past an edge. A window
// that fits stays exactly where it is.
QRect fittedToScreens(const QRect& geometry, const QMargins& decoration,
                      const QList<QRect>& screens);
// The same for a window, on the available areas of the screens of this session.
void fitToScreen(QWidget* window);

// Call before showing the window. Once the window manager has framed it: back at `wanted`
// (a geometry) when the manager placed it elsewhere, then, with `fit`, fitted with its real
// frame. Before the frame is known, room is kept for a title bar only, and a manager may place
// a window by its own rule at first: this settles it once, and leaves later moves to the person.
void settleWhenFramed(QWidget* window, const std::optional<QRect>& wanted = std::nullopt,
                      bool fit = true);

} // namespace WindowPlacement

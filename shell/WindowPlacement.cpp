#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

void WindowPlacement::centreOnScreen(QWidget* window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void WindowPlacement::bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowPlacement::bringToFrontUntilOnScreen(QWidget* window, int waitMs, int tries)
{
    bringToFront(window);
    if (tries <= 0)
        return;
    QTimer::singleShot(waitMs, window, [window, waitMs, tries] {
        const QPointer<QWidget> guard(window);
        // Hidden or minimized meanwhile on purpose, or on screen: nothing more to do.
        const auto settled = [&guard] {
            const QWindow* handle = guard ? guard->windowHandle() : nullptr;
            return !guard || !guard->isVisible() || guard->isMinimized() ||
                   (handle && handle->isExposed());
        };
        if (settled())
            return;
        // The window system's news not yet taken (a busy machine) are taken before deciding.
        QGuiApplication::sync();
        if (settled())
            return;
        window->hide();
        bringToFrontUntilOnScreen(window, waitMs, tries - 1);
    });
}

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect shared = a.intersected(b);
    return shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
}

qint64 distanceSquared(const QRect& a, const QRect& b)
{
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

const QRect& screenFor(const QRect& frame, const QList<QRect>& screens)
{
    const QRect* best = &screens.first();
    qint64 most = 0;
    for (const QRect& s : screens) {
        if (const qint64 shared = overlap(frame, s); shared > most) {
            most = shared;
            best = &s;
        }
    }
    if (most > 0)
        return *best;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect& s : screens) {
        if (const qint64 d = distanceSquared(frame, s); d < nearest) {
            nearest = d;
            best = &s;
        }
    }
    return *best;
}

} // namespace

QRect WindowPlacement::fittedToScreens(const QRect& geometry, const QMargins& decoration,
                                       const QList<QRect>& screens)
{
    if (screens.isEmpty() || geometry.isEmpty())
        return geometry;
    const QRect frame = geometry.marginsAdded(decoration);
    const QRect& screen = screenFor(frame, screens);
    if (screen.contains(frame))
        return geometry;
    const int width = std::min(frame.width(), screen.width());
    const int height = std::min(frame.height(), screen.height());
    const int x = std::clamp(frame.x(), screen.left(), screen.right() + 1 - width);
    const int y = std::clamp(frame.y(), screen.top(), screen.bottom() + 1 - height);
    return QRect(x, y, width, height).marginsRemoved(decoration);
}

void WindowPlacement::fitToScreen(QWidget* window)
{
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect geometry = window->geometry();
    const QRect frame = window->frameGeometry();
    // Before the window manager framed it, the frame is the window itself.
    const QMargins decoration =
        frame == geometry
            ? kAssumedDecoration
            : QMargins(geometry.left() - frame.left(), geometry.top() - frame.top(),
                       frame.right() - geometry.right(), frame.bottom() - geometry.bottom());
    const QRect fitted = fittedToScreens(geometry, decoration, screens);
    if (fitted != geometry)
        window->setGeometry(fitted);
}

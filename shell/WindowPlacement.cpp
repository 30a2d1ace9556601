/*
 * Places the shell's windows: centring them, raising them until the window system shows them, and
 * keeping a window's frame inside a screen's available area. fittedToScreens does the geometry on
 * plain rectangles. fitToScreen feeds it the live screens and the window's real or assumed frame.
 * FramedWatch, a child object of the window, waits for the window manager to add the frame,
 * settles the window once and then deletes itself; settleWhenFramed keeps one watch per window.
 */
#include "WindowPlacement.h"

#include <QEvent>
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
        // geometry() excludes the frame, so it is the client area that is centred, not the framed
        // window.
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
    // The window is the timer's context, so the timer does not fire once the window has been
    // deleted.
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
        // The window is hidden first, so that bringToFront shows it anew rather than acting on a
        // window that is already shown.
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
    // The gap between the rectangles along x is 0 when they overlap in x. With a at 0..99 and b at
    // 150..199, the gap is 150 − 99 = 51.
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// Picks the screen that shares the most area with frame, the earlier one on ties; with no overlap
// at all, the nearest by squared gap. screens must not be empty, since first() is read before the
// loop.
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
    // With no screens or an empty geometry there is nothing to fit against, so the geometry comes
    // back unchanged.
    if (screens.isEmpty() || geometry.isEmpty())
        return geometry;
    const QRect frame = geometry.marginsAdded(decoration);
    const QRect& screen = screenFor(frame, screens);
    if (screen.contains(frame))
        return geometry;
    const int width = std::min(frame.width(), screen.width());
    const int height = std::min(frame.height(), screen.height());
    // right() is inclusive, hence the +1: a 1920-wide screen at 0 and a 500-wide frame allow x
    // from 0 to 1420. Width and height are shrunk first, so the clamp range never inverts.
    const int x = std::clamp(frame.x(), screen.left(), screen.right() + 1 - width);
    const int y = std::clamp(frame.y(), screen.top(), screen.bottom() + 1 - height);
    // Removing the same decoration turns the fitted frame back into a client geometry.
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

namespace {

// Watches a window from its showing until the window manager has framed it, then settles it.
class FramedWatch : public QObject {
public:
    // Parented to the window, so the watch is destroyed along with it.
    FramedWatch(QWidget* window, const std::optional<QRect>& wanted, bool fit)
        : QObject(window), window_(window), wanted_(wanted), fit_(fit)
    {
        window->installEventFilter(this);
        // A manager that never frames it (none running, or one without frames) lets it be.
        QTimer::singleShot(kGiveUpMs, this, [this] { done(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && !finished_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::WindowActivate:
                // After the events of this one are done: the frame is read then.
                QTimer::singleShot(0, this, [this] { settleIfFramed(); });
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kGiveUpMs = 10000;
    static constexpr int kLookAgainMs = 100;

    void settleIfFramed()
    {
        // A window that is hidden, minimized, maximized or full screen is left alone. The watch
        // keeps waiting for a later event or for the give-up timer.
        if (finished_ || !window_->isVisible() || window_->isMinimized() ||
            window_->isMaximized() || window_->isFullScreen())
            return;
        if (window_->frameGeometry() == window_->geometry()) {
            // Not framed yet: the frame's news may come without an event of the window's own.
            QTimer::singleShot(kLookAgainMs, this, [this] { settleIfFramed(); });
            return;
        }
        if (wanted_ && window_->geometry() != *wanted_)
            window_->setGeometry(*wanted_);
        if (fit_)
            WindowPlacement::fitToScreen(window_);
        done();
    }

    void done()
    {
        finished_ = true;
        window_->removeEventFilter(this);
        // deleteLater rather than delete, because done runs from this object's own timer
        // callbacks.
        deleteLater();
    }

    QWidget* window_;
    std::optional<QRect> wanted_;
    bool fit_;
    bool finished_ = false;
};

} // namespace

void WindowPlacement::settleWhenFramed(QWidget* window, const std::optional<QRect>& wanted,
                                       bool fit)
{
    // One watch a window: a newer one replaces an older one.
    for (QObject* child : window->children()) {
        // Deleting the old watch also drops its pending timers, since they use the watch as their
        // context.
        if (auto* watch = dynamic_cast<FramedWatch*>(child)) {
            window->removeEventFilter(watch);
            delete watch;
        }
    }
    new FramedWatch(window, wanted, fit);
}

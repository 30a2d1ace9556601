/*
 * Keeps a stack of weakly held views and switches between them with a slide-and-fade that blocks
 * until it ends. Each call that changes the stack first drops views that were deleted. pushView
 * and the pops then work out off-screen frames from the top view's geometry and pass them to
 * animate. animate sets a moving flag, so a push or pop made from inside the animation's nested
 * event loop is ignored. The delegate hears of a push or pop only after the stack has changed.
 */
#include "NavigationController.h"

#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {
// Shared by every controller. A value of 0 makes animate skip the animation and jump to the final
// frames.
int g_duration = 250;

// Installs a fresh opacity effect on the view, which replaces any earlier one. The animation is
// parented to the group, so it is deleted with the group when animate returns.
void fade(QWidget* view, double from, double to, QParallelAnimationGroup& group)
{
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto* opacity = new QPropertyAnimation(effect, "opacity", &group);
    opacity->setStartValue(from);
    opacity->setEndValue(to);
    opacity->setDuration(g_duration);
    group.addAnimation(opacity);
}
} // namespace

void NavigationController::setAnimationDuration(int milliseconds)
{
    // Negative values clamp to 0, which means instant moves.
    g_duration = qMax(0, milliseconds);
}

int NavigationController::animationDuration()
{
    return g_duration;
}

void NavigationController::dropDeadViews()
{
    // A QPointer turns null when its widget is deleted. Without this step, indexes used by popTo
    // could reach a deleted view.
    views_.removeIf([](const QPointer<QWidget>& v) { return v.isNull(); });
}

void NavigationController::setRoot(QWidget* view)
{
    dropDeadViews();
    // A null view, or the current root again, leaves the stack unchanged.
    if (!view || (!views_.isEmpty() && views_.first() == view))
        return;
    // Removing the view from higher up first keeps it from appearing twice. For example, [A,B,C]
    // with setRoot(C) becomes [C,B].
    views_.removeAll(QPointer<QWidget>(view));
    if (views_.isEmpty())
        views_.append(view);
    else
        views_[0] = view;
}

QWidget* NavigationController::topView() const
{
    // Walks from the end so that a deleted view is skipped without changing the stack.
    for (auto it = views_.crbegin(); it != views_.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

QList<QWidget*> NavigationController::views() const
{
    QList<QWidget*> out;
    for (const auto& v : views_) {
        if (v)
            out.append(v);
    }
    return out;
}

void NavigationController::animate(QWidget* leaving, const QRect& leavingEnd, QWidget* arriving,
                                   const QRect& arrivingStart, const QRect& arrivingEnd)
{
    moving_ = true;
    // The arriving view is placed at its start frame and raised before the first frame is drawn,
    // so it enters above the leaving view.
    arriving->setGeometry(arrivingStart);
    arriving->show();
    arriving->raise();
    // Both slides and both fades run together for the same duration. The group lives on the stack,
    // so it and its animations end with this block.
    if (g_duration > 0) {
        QParallelAnimationGroup group;
        auto* slideOut = new QPropertyAnimation(leaving, "geometry", &group);
        slideOut->setEndValue(leavingEnd);
        slideOut->setDuration(g_duration);
        group.addAnimation(slideOut);
        fade(leaving, 1.0, 0.0, group);
        auto* slideIn = new QPropertyAnimation(arriving, "geometry", &group);
        slideIn->setStartValue(arrivingStart);
        slideIn->setEndValue(arrivingEnd);
        slideIn->setDuration(g_duration);
        group.addAnimation(slideIn);
        fade(arriving, 0.0, 1.0, group);
        // The nested loop makes the move synchronous: callers continue only once the views have
        // arrived.
        QEventLoop loop;
        QObject::connect(&group, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
        group.start();
        // Input stays out while the views move, so two moves never overlap.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The final frames are set in both cases, so an instant move and an animated one end in the
    // same state. Removing the effects restores normal painting.
    leaving->setGeometry(leavingEnd);
    leaving->hide();
    leaving->setGraphicsEffect(nullptr);
    arriving->setGeometry(arrivingEnd);
    arriving->setGraphicsEffect(nullptr);
    moving_ = false;
}

void NavigationController::pushView(QWidget* view)
{
    dropDeadViews();
    QWidget* top = topView();
    if (!view || view == top || moving_)
        return;
    views_.removeAll(QPointer<QWidget>(view));
    if (top) {
        const QRect f = top->geometry();
        // A push slides the top view out to the left and the new view in from the right. For
        // example, with the top at x=0 and 800 wide, the leaving view ends at x=-800 and the
        // arriving one starts at x=800.
        animate(top, QRect(-f.width(), f.y(), f.width(), f.height()), view,
                QRect(f.width(), f.y(), f.width(), f.height()), f);
    } else {
        // The first view just appears, without any animation.
        view->show();
    }
    views_.append(view);
    if (delegate_)
        delegate_->navigationControllerDidPush(this, view);
}

void NavigationController::pop()
{
    dropDeadViews();
    // The index of the view below the top. With a single view it is -1, which popTo ignores.
    popTo(int(views_.size()) - 2);
}

void NavigationController::popToRoot()
{
    dropDeadViews();
    popTo(0);
}

void NavigationController::popTo(int index)
{
    if (views_.size() < 2 || index < 0 || moving_)
        return;
    QWidget* top = views_.last();
    QWidget* arriving = views_.at(index);
    const QRect f = top->geometry();
    // The mirror of a push: the top leaves to the right and the target enters from the left.
    animate(top, QRect(f.width(), f.y(), f.width(), f.height()), arriving,
            QRect(-f.width(), f.y(), f.width(), f.height()), f);
    // Views between were hidden when they were covered.
    for (int i = index + 1; i < views_.size() - 1; ++i)
        views_.at(i)->hide();
    // Drops every view above the target. For example, [A,B,C,D] popped to index 0 becomes [A].
    views_.erase(views_.begin() + index + 1, views_.end());
    if (delegate_)
        delegate_->navigationControllerDidPopTo(this, arriving);
}

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerDidPush(NavigationController* controller, QWidget* top) {}
    virtual void navigationControllerDidPopTo(NavigationController* controller, QWidget* top) {}
};

// The main window's view stack: the root first, the visible view last. Every view is already a
// child of the same container at the same place; a move only slides and fades (the leaving view
// ends hidden, the arriving one visible) and returns when the animation has ended.
class NavigationController {
public:
    NavigationController() = default;

    void setRoot(QWidget* view);
    void pushView(QWidget* view);
    void pop();
    void popToRoot();
    QWidget* topView() const;
    QList<QWidget*> views() const;
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }

    // 0 moves at once (tests); the default follows the style's animation time.
    static void setAnimationDuration(int milliseconds);
    static int animationDuration();

private:
    void animate(QWidget* leaving, const QRect& leavingEnd, QWidget* arriving,
                 const QRect& arrivingStart, const QRect& arrivingEnd);
    void popTo(int index);
    void dropDeadViews();

    QList<QPointer<QWidget>> views_;
    NavigationControllerDelegate* delegate_ = nullptr;
    bool moving_ = false;
};

#pragma once

class QObject;
class QWidget;

// What a container asks its delegate for: the view that the keyboard loop moves to after the
// container's own controls. A delegate is a QObject that also derives from this interface.
class FocusLoopDelegate {
public:
    virtual ~FocusLoopDelegate() = default;
    virtual QWidget* nextFocusView() const = 0;
};

namespace FocusLoop {

// The delegate's next key view; nullptr when there is no delegate or it does not answer.
QWidget* nextFocusViewOf(const QObject* delegate);

// Whether Tab from the focused control would move the focus out of `container`.
bool tabLeaves(const QWidget* container);

// Called on Tab inside `container`: when the focus would leave the container and the delegate
// names a next key view, the focus moves there and true is answered.
bool passOn(const QWidget* container, const QObject* delegate);

} // namespace FocusLoop

/*
 * Forward Tab goes on through KeyLoop to the view this class's own delegate names; otherwise the
 * inherited coloured container's handling applies.
 */
#include "ContainerViewColored.h"

#include "KeyViewDelegate.h"

ContainerViewColored::ContainerViewColored(QWidget* parent) : ColoredView(parent) {}

QWidget* ContainerViewColored::nextValidKeyView() const
{
    return KeyLoop::nextKeyViewOf(delegate_);
}

bool ContainerViewColored::focusNextPrevChild(bool next)
{
    if (next && KeyLoop::passOn(this, delegate_))
        return true;
    return ColoredView::focusNextPrevChild(next);
}

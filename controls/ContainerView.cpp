/*
 * Forward Tab moves through FocusLoop to the view the delegate names; backward moves, and forward
 * ones it does not take, use QWidget's own focus chain.
 */
#include "ContainerView.h"

#include "FocusLoopDelegate.h"

ContainerView::ContainerView(QWidget* parent) : QWidget(parent) {}

QWidget* ContainerView::nextValidKeyView() const
{
    return FocusLoop::nextFocusViewOf(delegate_);
}

bool ContainerView::focusNextPrevChild(bool next)
{
    if (next && FocusLoop::passOn(this, delegate_))
        return true;
    return QWidget::focusNextPrevChild(next);
}

#include "moc_ContainerView.cpp"

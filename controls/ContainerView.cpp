#include "ContainerView.h"

#include "KeyViewDelegate.h"

ContainerView::ContainerView(QWidget* parent) : QWidget(parent) {}

QWidget* ContainerView::nextValidKeyView() const
{
    return KeyLoop::nextKeyViewOf(delegate_);
}

bool ContainerView::focusNextPrevChild(bool next)
{
    if (next && KeyLoop::passOn(this, delegate_))
        return true;
    return QWidget::focusNextPrevChild(next);
}

#include "moc_ContainerView.cpp"

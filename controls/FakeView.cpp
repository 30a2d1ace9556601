/*
 * A 1×1 tab-only focus target that emits edit() on every focus-in, whatever the reason.
 */
#include "FakeView.h"

FakeView::FakeView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(1, 1);
}

void FakeView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    emit edit();
}

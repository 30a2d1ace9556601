#include "FocusProxyView.h"

#include <QFocusEvent>

FocusProxyView::FocusProxyView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(1, 1);
}

void FocusProxyView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Only a user tabbing in starts an edit: the focus given back to a window or left over
    // from a closed pop-up must not (an empty date would take the current moment).
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        emit edit();
}

#include "moc_FocusProxyView.cpp"

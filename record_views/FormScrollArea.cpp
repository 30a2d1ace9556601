/*
 * Scroll area for a FieldsView: on each resize, the view takes the viewport's width, keeps its own
 * height and learns the visible height.
 */
#include "FormScrollArea.h"

#include "FieldsView.h"

FormScrollArea::FormScrollArea(FieldsView* view, QWidget* parent) : QScrollArea(parent), view_(view)
{
    setWidget(view);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FormScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    view_->setVisibleHeight(viewport()->height());
    view_->resize(viewport()->width(), view_->height());
}

#include "moc_FormScrollArea.cpp"

/*
 * A label that hides itself when built, until its owner shows it.
 */
#include "ImageBackgroundView.h"

ImageBackgroundView::ImageBackgroundView(QWidget* parent) : QLabel(parent)
{
    hide();
}

#include "moc_ImageBackgroundView.cpp"

#include "ImageBackgroundView.h"

ImageBackgroundView::ImageBackgroundView(QWidget* parent) : QLabel(parent)
{
    hide();
}

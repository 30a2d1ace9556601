#pragma once

#include "ColoredView.h"

#include <QPalette>

// A coloured view in the dark look: its children take a dark palette, and it fills itself with
// that palette's control background.
class ControlBackgroundView : public ColoredView {
    Q_OBJECT
public:
    explicit ControlBackgroundView(QWidget* parent = nullptr);

    static QPalette darkAppearance();
};

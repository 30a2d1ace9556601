#pragma once

#include <QColor>
#include <QFont>

// The database's look of the card form, as the store keeps it.
struct FormLook {
    QFont labelFont;
    QFont textFont;
    QColor labelColor{Qt::black};
    QColor textColor{Qt::black};
    bool labelShadow = false;
    QColor labelShadowColor{Qt::gray};
    bool textShadow = false;
    QColor textShadowColor{Qt::gray};
    bool showsEdges = false;
};

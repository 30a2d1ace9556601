#pragma once

#include <QProxyStyle>

// The application's style, except that the icon of a menu bar's or tool bar's overflow button and
// of a line edit's clear button is read the first time it is drawn. Every menu bar and tool bar
// asks for the first when it is made, a search field for the second, and reading the first
// picture file makes Qt load every image format plugin it has (with their libraries): the window
// would wait for them, though the buttons only show when the bar overflows or the field holds
// text.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over `base` (owned), or the application's current style.
    explicit DeferredIconStyle(QStyle* base = nullptr);

    // Wraps the application's style in one; before the first window is made.
    static void install();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

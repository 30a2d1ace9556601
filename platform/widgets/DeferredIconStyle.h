#pragma once

#include <QProxyStyle>

// The application's style, except that the icon of a menu bar's or tool bar's overflow button is
// read the first time it is drawn. Every menu bar asks for it when it is made, and reading the
// first picture file makes Qt load every image format plugin it has (with their libraries): the
// first window would wait for them, though the button only shows when the bar overflows.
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

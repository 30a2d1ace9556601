#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>
#include <QString>

// The application's style, except that the icon of a menu bar's or tool bar's overflow button and
// of a line edit's clear button is read the first time it is drawn. Every menu bar and tool bar
// asks for the first when it is made, a search field for the second, and reading the first
// picture file makes Qt load every image format plugin it has (with their libraries): the window
// would wait for them, though the buttons only show when the bar overflows or the field holds
// text. An alert's sign (information, warning, error, question) is read once: every alert asks
// for it, and each ask would look it up in the icon theme's folders and read its file again.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over `base` (owned), or the application's current style.
    explicit DeferredIconStyle(QStyle* base = nullptr);

    // Wraps the application's style in one; before the first window is made.
    static void install();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    struct KeptSign {
        QString theme; // the icon theme it was read from
        QIcon icon;
    };
    mutable QHash<int, KeptSign> alertSigns_;
};

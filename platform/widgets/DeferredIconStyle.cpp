#include "DeferredIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// An icon made by `make` when it is first asked for anything; copies share what was made.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : made_(std::make_shared<Made>(Made{std::move(make), std::nullopt}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct Made {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon()
    {
        if (!made_->icon) {
            made_->icon = made_->make();
            made_->make = nullptr; // what it held is not needed again
        }
        return *made_->icon;
    }

    std::shared_ptr<Made> made_;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

void DeferredIconStyle::install()
{
    // The current style becomes the base; the proxy then owns it.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()));
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const
{
    const bool overflowButton =
        icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton;
    const bool clearButton = icon == SP_LineEditClearButton;
    if (icon == SP_MessageBoxInformation || icon == SP_MessageBoxWarning ||
        icon == SP_MessageBoxCritical || icon == SP_MessageBoxQuestion) {
        // The same for every asker; a sign read once keeps its drawn sizes too.
        KeptSign& kept = alertSigns_[icon];
        if (kept.icon.isNull() || kept.theme != QIcon::themeName())
            kept = {QIcon::themeName(), QProxyStyle::standardIcon(icon, option, widget)};
        return kept.icon;
    }
    // Of an option (a tool bar's or a line edit's own, gone after the call) these icons depend on
    // the direction only, which is kept.
    if (!overflowButton && !clearButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Right to left or not is the asker's, or the application's at the time the bar asks.
    const Qt::LayoutDirection direction =
        option ? option->direction : QGuiApplication::layoutDirection();
    return QIcon(
        new DeferredIconEngine([style = QPointer<const DeferredIconStyle>(this), icon, direction,
                                asker = QPointer<const QWidget>(widget)]() -> QIcon {
            if (!style)
                return {};
            QStyleOption described;
            described.direction = direction;
            return style->QProxyStyle::standardIcon(icon, &described, asker.data());
        }));
}

#include "moc_DeferredIconStyle.cpp"

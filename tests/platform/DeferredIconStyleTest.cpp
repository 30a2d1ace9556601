/*
 * Tests DeferredIconStyle, which wraps a base style. Overflow icons for tool bars and menu bars
 * are asked of the base only when first drawn, and they keep the direction of any option they were
 * asked with. A line edit's clear icon is asked of the base once the field holds text. An alert's
 * sign is asked of the base once and returned again until the icon theme changes. CountingStyle
 * counts the base's answers by kind, and drawn renders icons so they can be compared pixel by
 * pixel with those of a fresh Fusion style.
 */
#include "DeferredIconStyle.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A base style that counts how often it is asked for an overflow button's icon, and for a line
// edit's clear button's.
class CountingStyle : public QProxyStyle {
public:
    // Fusion under the proxy, so its icons can be compared with those fusionIcon draws.
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton ||
            icon == SP_ToolBarVerticalExtensionButton)
            ++asked;
        if (icon == SP_LineEditClearButton)
            ++askedForClear;
        // Relies on the four message-box pixmaps being consecutive in the enum, from Information
        // through Question.
        if (icon >= SP_MessageBoxInformation && icon <= SP_MessageBoxQuestion)
            ++askedForSign[icon];
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    // Mutable because standardIcon is const and still has to count.
    mutable int asked = 0;
    mutable int askedForClear = 0;
    mutable QHash<int, int> askedForSign;
};

QImage drawn(const QIcon& icon)
{
    // One size, scale and pixel format, so QImage equality compares pixels only.
    return icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage fusionIcon(QStyle::StandardPixmap which)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return drawn(fusion->standardIcon(which));
}

} // namespace

TEST(DeferredIconStyle, anOverflowIconIsReadWhenFirstDrawnAndIsTheBaseStylesOwn)
{
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        auto* base = new CountingStyle;
        const DeferredIconStyle style(base);
        const QIcon icon = style.standardIcon(which);
        // Zero right after the call: the icon handed out has not yet asked the base.
        EXPECT_EQ(base->asked, 0);

        // Drawing a copy is enough to make the base be asked.
        const QIcon copy = icon;
        EXPECT_EQ(drawn(copy), fusionIcon(which));
        EXPECT_EQ(base->asked, 1);
        // Copies share the icon that was read.
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(drawn(icon), fusionIcon(which));
        EXPECT_EQ(base->asked, 1);
    }
}

TEST(DeferredIconStyle, anOverflowIconAskedWithAnOptionKeepsItsDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* base = new CountingStyle;
        const DeferredIconStyle style(base);
        QIcon described;
        {
            QStyleOption option; // gone before the icon is drawn, as a tool bar's is
            option.direction = direction;
            // The option's direction must be taken at this call, since the option is gone when the
            // icon is drawn.
            described = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
        }
        EXPECT_EQ(base->asked, 0);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOption option;
        option.direction = direction;
        EXPECT_EQ(drawn(described), drawn(fusion->standardIcon(
                                        QStyle::SP_ToolBarHorizontalExtensionButton, &option)));
        EXPECT_EQ(base->asked, 1);
    }
}

TEST(DeferredIconStyle, otherIconsAreAnsweredAtOnce)
{
    auto* base = new CountingStyle;
    const DeferredIconStyle style(base);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Icons other than the overflow ones pass straight to the base, so this one draws the same as
    // Fusion's and counts no overflow ask.
    EXPECT_EQ(drawn(style.standardIcon(QStyle::SP_DialogOkButton)),
              drawn(fusion->standardIcon(QStyle::SP_DialogOkButton)));
    EXPECT_EQ(base->asked, 0);
}

TEST(DeferredIconStyle, aToolBarReadsItsOverflowIconOnlyWhenItOverflows)
{
    // The style's name is kept so it can be restored by name at the end.
    const QString previous = QApplication::style()->name();
    auto* base = new CountingStyle;
    QApplication::setStyle(new DeferredIconStyle(base));
    {
        QToolBar bar;
        for (int i = 0; i < 12; ++i)
            bar.addAction(QStringLiteral("Action with a long title %1").arg(i));
        // Wide enough for all twelve actions, so no overflow button is shown and its icon is never
        // read.
        bar.resize(2000, 30);
        bar.grab();
        EXPECT_EQ(base->asked, 0);

        bar.resize(200, 30);
        bar.grab(); // lays the bar out and draws it, its overflow button with it
        // The extension button is found by its object name.
        const auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        EXPECT_FALSE(overflow->isHidden());
        EXPECT_EQ(base->asked, 1);
        EXPECT_EQ(drawn(overflow->icon()), fusionIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    }
    // Put back so later cases run under the style they started with.
    QApplication::setStyle(previous);
}

TEST(DeferredIconStyle, aMenuBarReadsItsOverflowIconOnlyWhenItOverflows)
{
    const QString previous = QApplication::style()->name();
    auto* base = new CountingStyle;
    QApplication::setStyle(new DeferredIconStyle(base));
    {
        QMenuBar bar;
        for (int i = 0; i < 12; ++i)
            bar.addMenu(QStringLiteral("Menu with a long title %1").arg(i));
        // Before any layout or drawing, no overflow icon has been asked for.
        EXPECT_EQ(base->asked, 0);

        bar.resize(200, 30);
        bar.grab(); // lays the bar out and draws it, its overflow button with it
        const auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        EXPECT_FALSE(overflow->isHidden());
        EXPECT_EQ(base->asked, 1);
        EXPECT_EQ(drawn(overflow->icon()), fusionIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    }
    QApplication::setStyle(previous);
}

TEST(DeferredIconStyle, aLineEditReadsItsClearIconOnlyWhenItHoldsText)
{
    const QString previous = QApplication::style()->name();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* base = new CountingStyle;
        QApplication::setStyle(new DeferredIconStyle(base));
        {
            QLineEdit field;
            // Each direction is run on a fresh style, so the counts below start at zero.
            field.setLayoutDirection(direction);
            field.setClearButtonEnabled(true);
            field.resize(200, 30);
            field.grab();
            // An empty field shows no clear button, so its icon is not read.
            EXPECT_EQ(base->askedForClear, 0);

            field.setText(QStringLiteral("text"));
            const auto* clear = field.findChild<QToolButton*>();
            ASSERT_NE(clear, nullptr);
            const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
            QStyleOption option;
            option.direction = direction;
            // Compared with Fusion's icon for the same direction, so a deferred icon must keep the
            // field's direction.
            EXPECT_EQ(drawn(clear->icon()),
                      drawn(fusion->standardIcon(QStyle::SP_LineEditClearButton, &option)));
            EXPECT_EQ(base->askedForClear, 1);
        }
        QApplication::setStyle(previous);
    }
}

// Every alert asks for its sign; the theme's folders are searched and its file read once.
TEST(DeferredIconStyle, anAlertsSignIsReadOnceAndIsTheBaseStylesOwn)
{
    auto* base = new CountingStyle;
    const DeferredIconStyle style(base);
    // Kept so the theme can be restored after the switch below.
    const QString theme = QIcon::themeName();
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
          QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion}) {
        const QIcon first = style.standardIcon(which);
        const QIcon again = style.standardIcon(which);
        // Asked twice through the style, yet the base answered once.
        EXPECT_EQ(base->askedForSign.value(which), 1) << which;
        // The same cache key shows the second call returned the very icon of the first.
        EXPECT_EQ(first.cacheKey(), again.cacheKey());
        EXPECT_EQ(drawn(again), fusionIcon(which));
    }
    // Another icon theme: read again from it.
    QIcon::setThemeName(QStringLiteral("cardexo-test-other-theme"));
    // With the theme name changed, the base is asked again, bringing its count for this sign to 2.
    style.standardIcon(QStyle::SP_MessageBoxWarning);
    QIcon::setThemeName(theme);
    EXPECT_EQ(base->askedForSign.value(QStyle::SP_MessageBoxWarning), 2);
}

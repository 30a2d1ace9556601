/*
 * Tests small standalone views and value carriers: ColoredView paints its whole geometry only once
 * it has a valid colour, and ControlBackgroundView takes a dark palette's Base colour with light
 * text. ImageBackgroundView stays hidden in a shown window, and CustomCorner names its header
 * picture. Menu actions carry a row and column or a value to the receiver of QMenu::triggered, and
 * TagValue survives a round trip through QVariant.
 */
#include "CellMenuAction.h"
#include "ColoredView.h"
#include "ControlBackgroundView.h"
#include "CustomCorner.h"
#include "ImageBackgroundView.h"
#include "TagValue.h"
#include "TestSupport.h"
#include "ValueMenuAction.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(ColoredView, fillsItsBoundsOnceAColourIsSet)
{
    QWidget window;
    // The parent is filled white, so any pixel the view leaves unpainted reads white.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* view = new ColoredView(&window);
    view->setGeometry(10, 10, 40, 30);
    window.resize(60, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    EXPECT_FALSE(view->color().isValid());
    // (30, 25) lies inside the view's 10..49 by 10..39 area, yet stays white while the colour is
    // invalid.
    EXPECT_EQ(window.grab().toImage().pixelColor(30, 25), QColor(Qt::white));
    view->setColor(Qt::darkGreen);
    EXPECT_EQ(view->color(), QColor(Qt::darkGreen));
    const QImage shot = window.grab().toImage();
    // (10, 10) and (49, 39) are the view's first and last pixels, so the fill covers the full
    // 40x30 area. (55, 45), outside it, stays white.
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::darkGreen));
    EXPECT_EQ(shot.pixelColor(49, 39), QColor(Qt::darkGreen));
    EXPECT_EQ(shot.pixelColor(55, 45), QColor(Qt::white));
}

TEST(ControlBackgroundView, takesTheDarkLookAndItsControlBackground)
{
    ControlBackgroundView view;
    const QPalette dark = ControlBackgroundView::darkAppearance();
    EXPECT_EQ(view.color(), dark.color(QPalette::Base));
    // A Base colour lightness under 64 with text lightness over 160 checks dark ground with light
    // text.
    EXPECT_LT(view.color().lightness(), 64);
    EXPECT_GT(view.palette().color(QPalette::WindowText).lightness(), 160);
    view.resize(20, 20);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), dark.color(QPalette::Base));
}

TEST(ImageBackgroundView, startsHiddenInsideAShownWindow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* background = new ImageBackgroundView;
    layout->addWidget(background);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    // The view was added to the layout of a shown window, so its hidden state is its own doing.
    EXPECT_FALSE(background->isVisible());
}

TEST(CustomCorner, drawsTheHeaderBackgroundPicture)
{
    EXPECT_EQ(CustomCorner::pictureName(), QStringLiteral("listHeaderBkg"));
}

TEST(MenuItems, carryTheirPayloadToTheAction)
{
    QMenu menu;
    auto* colRow = new CellMenuAction(QStringLiteral("Show"), &menu);
    // A new CellMenuAction reports row -1 until setRow gives it a row (4) and a column (2).
    EXPECT_EQ(colRow->row(), -1);
    colRow->setRow(4, 2);
    auto* info = new ValueMenuAction(QStringLiteral("Call"), &menu);
    info->setUserInfo(QStringLiteral("+33 1 23 45 67 89"));
    info->setUserInfo(QStringLiteral("+33 9 87 65 43 21")); // replaces the former payload
    menu.addAction(colRow);
    menu.addAction(info);

    QList<QAction*> received;
    // QMenu::triggered passes the action pointer itself, so qobject_cast recovers each subclass
    // with its payload.
    QObject::connect(&menu, &QMenu::triggered, [&](QAction* a) { received << a; });
    colRow->trigger();
    info->trigger();
    ASSERT_EQ(received.size(), 2);
    const auto* gotColRow = qobject_cast<CellMenuAction*>(received[0]);
    ASSERT_NE(gotColRow, nullptr);
    EXPECT_EQ(gotColRow->row(), 4);
    EXPECT_EQ(gotColRow->col(), 2);
    const auto* gotInfo = qobject_cast<ValueMenuAction*>(received[1]);
    ASSERT_NE(gotInfo, nullptr);
    EXPECT_EQ(gotInfo->userInfo().toString(), QStringLiteral("+33 9 87 65 43 21"));
    // The value set with setUserInfo is the action's QAction data.
    EXPECT_EQ(gotInfo->data(), gotInfo->userInfo());
}

TEST(TagValue, carriesAnIntegerAsAValue)
{
    TagValue messenger(7);
    EXPECT_EQ(messenger.tag(), 7);
    messenger.setTag(-3);
    const QVariant carried = QVariant::fromValue(messenger);
    // canConvert confirms the variant really holds a TagValue before the tag is read back.
    ASSERT_TRUE(carried.canConvert<TagValue>());
    EXPECT_EQ(carried.value<TagValue>().tag(), -3);
    // A default-built TagValue has tag 0.
    EXPECT_EQ(TagValue().tag(), 0);
}

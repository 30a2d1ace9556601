/*
 * Drives the custom buttons with real mouse events on shown widgets and checks their state, their
 * `clicked` signal and the pictures they pick. NavigationButton goes from Normal through Pressed
 * to Selected, following the pointer through its tracking rectangle while the button is held.
 * CustomToolbarButton changes its picture name with the pressed and enabled state. ButtonSortArrow
 * switches its icon between up and down arrows. The last test checks that
 * `ControlLook::namedImage` matches each resource PNG loaded directly, without warnings and
 * without loading Qt's image format plugins.
 */
#include "ButtonSortArrow.h"
#include "ControlLook.h"
#include "CustomToolbarButton.h"
#include "NavigationButton.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Shows a 165×40 button and waits until it is exposed, since mouse events sent before that may not
// reach it.
class NavigationButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button.resize(165, 40);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, testsupport::scaled(5000)));
    }
    NavigationButton button;
    // A point well inside the 165×40 button.
    QPoint inside{80, 20};
};

TEST_F(NavigationButtonTest, pressAndReleaseSelectsAndSendsTheAction)
{
    QSignalSpy clicked(&button, &NavigationButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, inside);
    // Pressing shows Pressed, but only the release selects and clicks.
    EXPECT_EQ(button.state(), NavigationButton::Pressed);
    EXPECT_TRUE(button.mousePressed());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button.state(), NavigationButton::Selected);
    EXPECT_TRUE(button.isSelected());
    EXPECT_FALSE(button.mousePressed());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(NavigationButtonTest, draggingOutAndBackFollowsTheTrackingRectangle)
{
    QSignalSpy clicked(&button, &NavigationButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, inside);
    // x 170 lies beyond the 165-wide tracking rectangle, so the held button drops back to Normal.
    QTest::mouseMove(&button, QPoint(170, 20));
    EXPECT_EQ(button.state(), NavigationButton::Normal);
    // Back inside (160, 35), still held, it shows Pressed again.
    QTest::mouseMove(&button, QPoint(160, 35));
    EXPECT_EQ(button.state(), NavigationButton::Pressed);
    QTest::mouseMove(&button, QPoint(20, 45));
    EXPECT_EQ(button.state(), NavigationButton::Normal);
    // A release outside the rectangle neither selects nor clicks.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 45));
    EXPECT_EQ(button.state(), NavigationButton::Normal);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(NavigationButtonTest, selectedButtonIgnoresPressesAndDrags)
{
    // An already selected button keeps Selected through press, drag and release, and never clicks.
    button.setState(NavigationButton::Selected);
    QSignalSpy clicked(&button, &NavigationButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button.state(), NavigationButton::Selected);
    QTest::mouseMove(&button, QPoint(170, 20));
    EXPECT_EQ(button.state(), NavigationButton::Selected);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button.state(), NavigationButton::Selected);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(NavigationButtonTest, disabledButtonSendsNothing)
{
    button.setEnabled(false);
    QSignalSpy clicked(&button, &NavigationButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button.state(), NavigationButton::Normal);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(NavigationButtonTest, showsThePictureOfItsState)
{
    // Each picture is one flat colour, so any pixel of the grabbed button identifies which picture
    // is drawn.
    QPixmap normal(8, 8), selected(8, 8), pressed(8, 8);
    normal.fill(Qt::white);
    selected.fill(Qt::blue);
    pressed.fill(Qt::red);
    button.setImageNormal(normal);
    button.setImageSelected(selected);
    button.setImagePressed(pressed);
    button.setText(QStringLiteral("Open"));
    EXPECT_EQ(button.text(), QStringLiteral("Open"));
    for (const auto& [state, picture] : {std::pair{NavigationButton::Normal, normal},
                                         std::pair{NavigationButton::Selected, selected},
                                         std::pair{NavigationButton::Pressed, pressed}}) {
        button.setState(state);
        // Equal cache keys show the button hands back the very pixmap it was given for that state.
        EXPECT_EQ(button.currentPicture().cacheKey(), picture.cacheKey()) << state;
        EXPECT_EQ(button.grab().toImage().pixelColor(4, 4), picture.toImage().pixelColor(0, 0))
            << state;
    }
}

TEST(NavigationButtonGeometry, titleSitsRightOfTheMiddle)
{
    // 8 below the middle counted from the bottom edge: 9 above it counted from the top.
    EXPECT_EQ(NavigationButton::titleRect(QSizeF(165, 40)), QRectF(82.5, 11, 50, 17));
    // Takes no size and equals the fixture's 165×40, which is why (170, 20) and (20, 45) fall
    // outside in the drag test.
    EXPECT_EQ(NavigationButton::trackingRect(), QRectF(0, 0, 165, 40));
}

class SyncButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button.resize(40, 60);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, testsupport::scaled(5000)));
    }
    CustomToolbarButton button;
};

TEST_F(SyncButtonTest, releaseInsideSendsTheAction)
{
    QSignalSpy clicked(&button, &CustomToolbarButton::clicked);
    // (16, 20) lies in the picture rectangle (0, 10, 32, 32) checked below.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(16, 20));
    EXPECT_TRUE(button.pressed());
    EXPECT_EQ(button.pictureName(), QStringLiteral("SyncPressed"));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(16, 20));
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(button.pictureName(), QStringLiteral("Sync"));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(SyncButtonTest, releaseOutsideSendsNothing)
{
    QSignalSpy clicked(&button, &CustomToolbarButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(16, 20));
    // x 60 is past the 40-wide button.
    QTest::mouseMove(&button, QPoint(60, 20));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_FALSE(button.pressed());
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(SyncButtonTest, disabledButtonDrawsDimmedAndSendsNothing)
{
    button.setEnabled(false);
    // Disabling switches the picture name at once, with no repaint or event needed.
    EXPECT_EQ(button.pictureName(), QStringLiteral("SyncDimmed"));
    QSignalSpy clicked(&button, &CustomToolbarButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(16, 20));
    EXPECT_EQ(clicked.count(), 0);
}

TEST(SyncButtonGeometry, pictureAboveTitle)
{
    EXPECT_EQ(CustomToolbarButton::pictureRect(QSizeF(40, 60)), QRectF(0, 10, 32, 32));
    // The title is 32 wide starting at 4, so it is centred in the 40-wide button; the picture
    // starts at 0.
    EXPECT_EQ(CustomToolbarButton::titleRect(QSizeF(40, 60)), QRectF(4, 43, 32, 14));
    EXPECT_EQ(CustomToolbarButton::pictureName(true, false), QStringLiteral("Sync"));
    EXPECT_EQ(CustomToolbarButton::pictureName(true, true), QStringLiteral("SyncPressed"));
    // Disabled wins over pressed: (enabled false, pressed true) still gives the dimmed picture.
    EXPECT_EQ(CustomToolbarButton::pictureName(false, true), QStringLiteral("SyncDimmed"));
}

TEST(ButtonSortArrow, showsUpForAscendingAndDownOtherwise)
{
    ButtonSortArrow button;
    EXPECT_FALSE(button.sortAsc());
    button.setSortAsc(true);
    EXPECT_TRUE(button.sortAsc());
    // Compares the icons rendered at 16 px, since two separately built icons cannot be compared
    // directly.
    EXPECT_EQ(button.icon().pixmap(16).toImage(),
              QIcon(ControlLook::namedPicture(QStringLiteral("arrowUp"))).pixmap(16).toImage());
    button.setSortAsc(false);
    EXPECT_FALSE(button.sortAsc());
    EXPECT_EQ(button.icon().pixmap(16).toImage(),
              QIcon(ControlLook::namedPicture(QStringLiteral("arrowDown"))).pixmap(16).toImage());
    EXPECT_EQ(ButtonSortArrow::arrowPictureName(true), QStringLiteral("arrowUp"));
    EXPECT_EQ(ButtonSortArrow::arrowPictureName(false), QStringLiteral("arrowDown"));
}

TEST(ControlLook, namedImagesAreTheResourcePicturesReadWithoutImagePlugins)
{
    const auto pluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        // Linux only: a mapped path containing "/imageformats/" means Qt has loaded an image
        // format plugin into the process.
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    };
    const bool loadedBefore = pluginsLoaded();
    QStringList names =
        QDir(QStringLiteral(":/images")).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Removes the ".png" suffix, leaving the names `namedImage` takes.
    for (QString& name : names)
        name.chop(4);
    names << QStringLiteral("documentIconWhiteEdge") << QStringLiteral("noSuchPicture");
    // A name without a picture is no image, and says nothing on the terminal.
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    QList<QImage> read;
    for (const QString& name : names)
        read.append(ControlLook::namedImage(name));
    // Restored before any assertion, so gtest's own output is not swallowed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    // Only where no other test has loaded them already.
    if (!loadedBefore) {
        EXPECT_FALSE(pluginsLoaded());
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Each named image must equal the same resource read by `QImage` directly. For
        // "noSuchPicture" that path does not exist either.
        EXPECT_EQ(read.at(i),
                  QImage(QStringLiteral(":/images/") + names.at(i) + QStringLiteral(".png")))
            << names.at(i).toStdString();
    }
    // The unknown name, added last, yields a null image.
    EXPECT_TRUE(read.last().isNull());
}

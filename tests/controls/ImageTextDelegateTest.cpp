/*
 * Tests pin down the picture-and-text cell delegate: how it turns a cell's decoration value into a
 * picture, how its static geometry helpers size and place the thumbnail, text column, title and
 * editor within a row, and when it emits its double-click signals. The geometry tests call the
 * static helpers with plain numbers. The fixture shows a three-row table that uses one delegate,
 * and the click tests spy on that delegate's signals. The drawing test reads back pixels from the
 * shown viewport.
 */
#include "ImageTextDelegate.h"
#include "ControlLook.h"
#include "TestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(ImageTextDelegate, nullMarkerShowsTheDatabaseIcon)
{
    // The null marker maps to the named picture "databaseIcon". Equal cacheKey values mean
    // pictureFor returns the pixmap ControlLook holds under that name, not just one that looks the
    // same.
    EXPECT_EQ(ImageTextDelegate::pictureNameFor(ImageTextDelegate::nullMarker()),
              QStringLiteral("databaseIcon"));
    EXPECT_EQ(ImageTextDelegate::pictureFor(ImageTextDelegate::nullMarker()).cacheKey(),
              ControlLook::namedPicture(QStringLiteral("databaseIcon")).cacheKey());
    // An empty QVariant gives an empty name and a null picture.
    EXPECT_TRUE(ImageTextDelegate::pictureNameFor(QVariant()).isEmpty());
    EXPECT_TRUE(ImageTextDelegate::pictureFor(QVariant()).isNull());
    QPixmap own(10, 10);
    own.fill(Qt::red);
    // A pixmap given as the value comes back with the same pixels, compared through its image
    // data.
    EXPECT_EQ(ImageTextDelegate::pictureFor(own).toImage(), own.toImage());
}

TEST(ImageTextDelegate, picturesShrinkToTheCellHeightLessEight)
{
    struct Case {
        QSizeF picture;
        QSizeF drawn;
    };
    // Cell height 48: S = 40.
    const Case cases[] = {
        {{200, 100}, {40, 20}}, {{50, 50}, {40, 40}},       {{40, 40}, {40, 40}},
        {{30, 20}, {30, 20}},   {{20, 60}, {40.0 / 3, 40}},
    };
    for (const Case& c : cases) {
        const QSizeF drawn = ImageTextDelegate::pictureSize(c.picture, 48);
        // EXPECT_NEAR is used because 40/3 is not exact. Each case's picture width is distinct, so
        // it names the failing case.
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-9) << c.picture.width();
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-9) << c.picture.width();
    }
}

TEST(ImageTextDelegate, wideThumbnailIsCentredVertically)
{
    const QRectF frame(0, 96, 300, 48);
    // The 200x100 picture shrinks to 40x20 in a 48-high row at y 96. It sits 2 from the left, and
    // (48 - 20) / 2 = 14 below the row top, so at y 110.
    EXPECT_EQ(ImageTextDelegate::pictureRect(frame, QSizeF(200, 100)), QRectF(2, 96 + 14, 40, 20));
}

TEST(ImageTextDelegate, textColumnAndTitlePlacement)
{
    const QRectF frame(0, 48, 200, 48);
    // With a picture the text starts at x 49 and runs to the right edge (200 - 49 = 151). Without
    // one it starts at x 10 with width 198.
    EXPECT_EQ(ImageTextDelegate::textColumn(frame, true), QRectF(49, 48, 151, 48));
    EXPECT_EQ(ImageTextDelegate::textColumn(frame, false), QRectF(10, 48, 198, 48));
    // The title sits 16 below the row top, or 11 when the last flag is true. The alt text sits a
    // line height of 11 plus 4 above the row bottom: 48 + 48 - 11 - 4 = 81.
    EXPECT_EQ(ImageTextDelegate::titleTop(frame, 16, false), 48 + 16);
    EXPECT_EQ(ImageTextDelegate::titleTop(frame, 16, true), 48 + 11);
    EXPECT_EQ(ImageTextDelegate::altTextTop(frame, 11), 48 + 48 - 11 - 4);
    // textRect's y is the title offset within the row (16 or 11), not an absolute position, and
    // its height is the line height passed in. editorRect keeps x and size and moves the rect to
    // frame top + 18, here 66.
    EXPECT_EQ(ImageTextDelegate::textRect(frame, true, 16, false), QRectF(49, 16, 151, 16));
    EXPECT_EQ(ImageTextDelegate::textRect(frame, false, 16, true), QRectF(10, 11, 198, 16));
    EXPECT_EQ(ImageTextDelegate::editorRect(frame, QRectF(49, 16, 151, 16)),
              QRectF(49, 48 + 18, 151, 16));
}

TEST(ImageTextDelegate, editorSitsOnTheTitle)
{
    // One cell holds both a title and a 32x32 decoration image, so the editor is placed as for a
    // row that shows a picture.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Paris"));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    model.setData(model.index(0, 0), picture, Qt::DecorationRole);
    ImageTextDelegate cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 48, 200, 48);
    QLineEdit editor;
    cell.updateEditorGeometry(&editor, option, model.index(0, 0));
    // The expected rect comes from the same helpers and the title font's real line height, so the
    // test holds whatever font metrics the platform gives.
    const qreal th = ImageTextDelegate::lineHeight(ImageTextDelegate::titleFont());
    const QRectF expected = ImageTextDelegate::editorRect(
        option.rect, ImageTextDelegate::textRect(option.rect, true, th, false));
    // Widget geometry is in integers, so the float rect is compared after toAlignedRect.
    EXPECT_EQ(editor.geometry(), expected.toAlignedRect());
}

class ImageTextDelegateClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every row gets the null marker as decoration, so every row draws a picture and has an
        // image hit area.
        model = std::make_unique<QStandardItemModel>(3, 1);
        for (int row = 0; row < 3; ++row) {
            model->setData(model->index(row, 0), QStringLiteral("Record %1").arg(row));
            model->setData(model->index(row, 0), ImageTextDelegate::nullMarker(),
                           Qt::DecorationRole);
        }
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->setItemDelegate(&cell);
        // With no edit triggers, a double click only reaches the delegate's click handling and
        // opens no editor.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        // Rows are 48 high, the cell height the geometry tests use.
        view->verticalHeader()->setDefaultSectionSize(48);
        view->setColumnWidth(0, 240);
        view->resize(260, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), testsupport::scaled(5000)));
    }

    // Sends press, release, double-click, release, the event order of a real double click, so the
    // view sees the first click before the second.
    void doubleClick(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
        QTest::mouseDClick(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
    }

    // Members are destroyed in reverse order: the view first, then the model, then the delegate.
    // So the view never outlives the delegate it draws with.
    ImageTextDelegate cell;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
};

TEST_F(ImageTextDelegateClicks, doubleClickOnThePictureOrTheTextIsReported)
{
    QSignalSpy image(&cell, &ImageTextDelegate::imageDoubleClick);
    QSignalSpy text(&cell, &ImageTextDelegate::textDoubleClick);
    const QRect row1 = view->visualRect(model->index(1, 0));
    // The centre of the picture hit area fires only imageDoubleClick. The text area's centre then
    // fires only textDoubleClick.
    doubleClick(ImageTextDelegate::imageHitRect(row1).center().toPoint());
    EXPECT_EQ(image.count(), 1);
    EXPECT_EQ(text.count(), 0);
    doubleClick(ImageTextDelegate::textHitRect(row1).center().toPoint());
    EXPECT_EQ(image.count(), 1);
    EXPECT_EQ(text.count(), 1);
    // The view still handles the click: the row is selected.
    EXPECT_EQ(view->currentIndex().row(), 1);
}

TEST_F(ImageTextDelegateClicks, singleAndRightDoubleClicksAreNotReported)
{
    QSignalSpy image(&cell, &ImageTextDelegate::imageDoubleClick);
    QSignalSpy text(&cell, &ImageTextDelegate::textDoubleClick);
    const QRect row0 = view->visualRect(model->index(0, 0));
    // A single left click on the picture and a right-button double click on the text both fire
    // neither signal.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      ImageTextDelegate::imageHitRect(row0).center().toPoint());
    doubleClick(ImageTextDelegate::textHitRect(row0).center().toPoint(), Qt::RightButton);
    EXPECT_EQ(image.count() + text.count(), 0);
}

TEST_F(ImageTextDelegateClicks, drawsThePictureReducedAtTheLeft)
{
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Alt text on row 0 and the selection on row 1 give the other rows different content while row
    // 2 gets a 200x100 red picture.
    model->setData(model->index(0, 0), QStringLiteral("12 May 2024"),
                   ImageTextDelegate::AltTextRole);
    model->setData(model->index(2, 0), red, Qt::DecorationRole);
    view->selectRow(1);
    const QImage shot = view->viewport()->grab().toImage();
    const QRectF row2 = view->visualRect(model->index(2, 0));
    const QRectF picture = ImageTextDelegate::pictureRect(row2, QSizeF(200, 100));
    EXPECT_EQ(shot.pixelColor(picture.center().toPoint()), QColor(Qt::red));
    // The drawn thumbnail is 40x20, so 15 pixels below its centre is 5 below its bottom edge. A
    // non-red pixel there shows the picture was scaled down, not drawn at full size.
    EXPECT_NE(shot.pixelColor(picture.center().toPoint() + QPoint(0, 15)), QColor(Qt::red));
}

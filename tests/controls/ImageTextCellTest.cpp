/*
 * Tests the table delegate that draws a picture at a cell's left with a title and an alt-text line
 * beside it. Its static helpers are checked with worked rectangles: picture size and place, text
 * column, title and alt-text tops, and editor rectangle. The `ImageTextCellClicks` fixture puts
 * the delegate in a shown three-row table with 48-pixel rows. Real mouse input there checks that
 * left double clicks on the picture or the text raise separate signals, and a grab of the viewport
 * checks where the picture lands.
 */
#include "ImageTextCell.h"
#include "ControlLook.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(ImageTextCell, nullMarkerShowsTheDatabaseIcon)
{
    // The null marker stands for a picture named "databaseIcon" and yields the same cached pixmap
    // `ControlLook` gives.
    EXPECT_EQ(ImageTextCell::pictureNameFor(ImageTextCell::nullMarker()),
              QStringLiteral("databaseIcon"));
    EXPECT_EQ(ImageTextCell::pictureFor(ImageTextCell::nullMarker()).cacheKey(),
              ControlLook::namedPicture(QStringLiteral("databaseIcon")).cacheKey());
    EXPECT_TRUE(ImageTextCell::pictureNameFor(QVariant()).isEmpty());
    // An empty variant gives neither a name nor a picture.
    EXPECT_TRUE(ImageTextCell::pictureFor(QVariant()).isNull());
    QPixmap own(10, 10);
    own.fill(Qt::red);
    // A pixmap value is drawn as it is.
    EXPECT_EQ(ImageTextCell::pictureFor(own).toImage(), own.toImage());
}

TEST(ImageTextCell, picturesShrinkToTheCellHeightLessEight)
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
    // The larger side is fitted to 40 keeping the aspect, and pictures already within 40 are not
    // enlarged: 200×100 → 40×20, 20×60 → 40/3×40, 30×20 stays.
    for (const Case& c : cases) {
        const QSizeF drawn = ImageTextCell::pictureSize(c.picture, 48);
        EXPECT_NEAR(drawn.width(), c.drawn.width(), 1e-9) << c.picture.width();
        EXPECT_NEAR(drawn.height(), c.drawn.height(), 1e-9) << c.picture.width();
    }
}

TEST(ImageTextCell, wideThumbnailIsCentredVertically)
{
    const QRectF frame(0, 96, 300, 48);
    // 200×100 shrinks to 40×20, placed 2 from the left and (48 − 20) / 2 = 14 below the frame top.
    EXPECT_EQ(ImageTextCell::pictureRect(frame, QSizeF(200, 100)), QRectF(2, 96 + 14, 40, 20));
}

TEST(ImageTextCell, textColumnAndTitlePlacement)
{
    const QRectF frame(0, 48, 200, 48);
    // With a picture the text starts at 49 and runs to the frame's right edge (200 − 49 = 151);
    // without one it starts at 10.
    EXPECT_EQ(ImageTextCell::textColumn(frame, true), QRectF(49, 48, 151, 48));
    EXPECT_EQ(ImageTextCell::textColumn(frame, false), QRectF(10, 48, 198, 48));
    EXPECT_EQ(ImageTextCell::titleTop(frame, 16, false), 48 + 16);
    // The title sits 16 below the frame top or 11 below it when the last flag is set; the alt text
    // sits 11 + 4 above the bottom.
    EXPECT_EQ(ImageTextCell::titleTop(frame, 16, true), 48 + 11);
    EXPECT_EQ(ImageTextCell::altTextTop(frame, 11), 48 + 48 - 11 - 4);
    // `textRect`'s y is relative to the cell (16, not 48 + 16); `editorRect` adds the frame top
    // plus 2, giving 48 + 18.
    EXPECT_EQ(ImageTextCell::textRect(frame, true, 16, false), QRectF(49, 16, 151, 16));
    EXPECT_EQ(ImageTextCell::textRect(frame, false, 16, true), QRectF(10, 11, 198, 16));
    EXPECT_EQ(ImageTextCell::editorRect(frame, QRectF(49, 16, 151, 16)),
              QRectF(49, 48 + 18, 151, 16));
}

TEST(ImageTextCell, editorSitsOnTheTitle)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Paris"));
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    model.setData(model.index(0, 0), picture, Qt::DecorationRole);
    ImageTextCell cell;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 48, 200, 48);
    QLineEdit editor;
    // Places the editor at the title's text rectangle, using the title font's line height and the
    // picture-present column.
    cell.updateEditorGeometry(&editor, option, model.index(0, 0));
    const qreal th = ImageTextCell::lineHeight(ImageTextCell::titleFont());
    const QRectF expected = ImageTextCell::editorRect(
        option.rect, ImageTextCell::textRect(option.rect, true, th, false));
    // `toAlignedRect` because widget geometry is integral.
    EXPECT_EQ(editor.geometry(), expected.toAlignedRect());
}

class ImageTextCellClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<QStandardItemModel>(3, 1);
        for (int row = 0; row < 3; ++row) {
            model->setData(model->index(row, 0), QStringLiteral("Record %1").arg(row));
            // Every row shows the null marker's picture, so every row has a picture to hit.
            model->setData(model->index(row, 0), ImageTextCell::nullMarker(), Qt::DecorationRole);
        }
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->setItemDelegate(&cell);
        // No edit triggers, so a double click does not open an editor over the text.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->horizontalHeader()->hide();
        view->verticalHeader()->hide();
        // Headers hidden so viewport coordinates match `visualRect`; rows are 48 high, the height
        // the geometry tests assume.
        view->verticalHeader()->setDefaultSectionSize(48);
        view->setColumnWidth(0, 240);
        view->resize(260, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Sends press, release, double-click and release, the order a real double click arrives in;
    // the double-click event alone would skip the first click.
    void doubleClick(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
        QTest::mouseDClick(viewport, button, {}, at);
        QTest::mouseRelease(viewport, button, {}, at);
    }

    ImageTextCell cell;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTableView> view;
};

TEST_F(ImageTextCellClicks, doubleClickOnThePictureOrTheTextIsReported)
{
    QSignalSpy image(&cell, &ImageTextCell::imageDoubleClick);
    QSignalSpy text(&cell, &ImageTextCell::textDoubleClick);
    const QRect row1 = view->visualRect(model->index(1, 0));
    // The centre of the picture hit area raises only the image signal.
    doubleClick(ImageTextCell::imageHitRect(row1).center().toPoint());
    EXPECT_EQ(image.count(), 1);
    EXPECT_EQ(text.count(), 0);
    doubleClick(ImageTextCell::textHitRect(row1).center().toPoint());
    EXPECT_EQ(image.count(), 1);
    EXPECT_EQ(text.count(), 1);
    // The view still handles the click: the row is selected.
    EXPECT_EQ(view->currentIndex().row(), 1);
}

TEST_F(ImageTextCellClicks, singleAndRightDoubleClicksAreNotReported)
{
    QSignalSpy image(&cell, &ImageTextCell::imageDoubleClick);
    QSignalSpy text(&cell, &ImageTextCell::textDoubleClick);
    const QRect row0 = view->visualRect(model->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      ImageTextCell::imageHitRect(row0).center().toPoint());
    doubleClick(ImageTextCell::textHitRect(row0).center().toPoint(), Qt::RightButton);
    // Neither a single left click nor a right-button double click raises a signal.
    EXPECT_EQ(image.count() + text.count(), 0);
}

TEST_F(ImageTextCellClicks, drawsThePictureReducedAtTheLeft)
{
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    model->setData(model->index(0, 0), QStringLiteral("12 May 2024"), ImageTextCell::AltTextRole);
    // Row 2 gets a 200×100 red picture, drawn 40×20 per the sizing rule; selecting row 1 leaves
    // row 2 drawn unselected.
    model->setData(model->index(2, 0), red, Qt::DecorationRole);
    view->selectRow(1);
    const QImage shot = view->viewport()->grab().toImage();
    const QRectF row2 = view->visualRect(model->index(2, 0));
    const QRectF picture = ImageTextCell::pictureRect(row2, QSizeF(200, 100));
    EXPECT_EQ(shot.pixelColor(picture.center().toPoint()), QColor(Qt::red));
    // 15 below the centre is past the 20-high picture's lower half (10), so that pixel is not red.
    EXPECT_NE(shot.pixelColor(picture.center().toPoint() + QPoint(0, 15)), QColor(Qt::red));
}

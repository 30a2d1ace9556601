#include "FormFixture.h"

#include "Alert.h"
#include "FieldEditor.h"
#include "ImageCache.h"
#include "ImageViewTrackMouseDown.h"
#include "PictureFieldEditor.h"
#include "Pictures.h"
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

using formtest::FormTest;

namespace {

constexpr int kSlowSide = 3000;

// A picture of one colour whose decoding takes a while (many pixels), though its file is small.
QByteArray slowPng(int side, const QColor& color)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QColor centreOf(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
}

// Stored pictures are compressed: a colour comes back close to what was stored, not equal.
bool closeTo(const QColor& shown, const QColor& wanted)
{
    return shown.isValid() && std::abs(shown.red() - wanted.red()) < 8 &&
           std::abs(shown.green() - wanted.green()) < 8 &&
           std::abs(shown.blue() - wanted.blue()) < 8;
}

void dropFile(QWidget* target, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Records whose pictures are large enough to take a noticeable time to decode.
class PictureLoadingTest : public FormTest {
protected:
    // A record showing a small picture of `color`, its thumbnail file then replaced by a picture
    // of `side` × `side` pixels of the same colour.
    qint64 recordWithPicture(const QColor& color, int side)
    {
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(color);
        const qint64 id = db.addRecordToDb(storetest::recordFor(
            db, {{mainId, color.name()}, {imageId, FieldValue::pictureValue(photo)}}));
        EXPECT_GT(id, 0);
        EXPECT_TRUE(db.loadDbData());
        if (side > 0) {
            EXPECT_TRUE(Pictures::writeFileAtomically(pathOf(id), slowPng(side, color)));
        }
        return id;
    }
    QString pathOf(qint64 record)
    {
        return db.imagePath(db.recordDataForID(record)->value(imageId).toLongLong());
    }
    PictureFieldEditor* picture() const
    {
        return static_cast<PictureFieldEditor*>(editor(imageId));
    }
};

} // namespace

TEST_F(PictureLoadingTest, aLargePictureIsShownWhenReadAndTheFormAnswersMeanwhile)
{
    const qint64 big = recordWithPicture(Qt::darkCyan, kSlowSide);
    showForm();
    ImageCache::sharedCache().releaseImages();
    QSignalSpy shown(&controller->form(), &CardForm::pictureShown);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    controller->showRecord(big);
    // The other fields are there at once; the picture's field waits, offering nothing.
    EXPECT_EQ(editor(mainId)->text(), QColor(Qt::darkCyan).name());
    EXPECT_TRUE(picture()->awaitingImage());
    EXPECT_TRUE(picture()->image().isNull());
    EXPECT_TRUE(controller->form().readingPictures());
    ASSERT_TRUE(shown.wait(20000));
    EXPECT_GT(ticks, 0); // the event loop ran while the picture was read
    EXPECT_EQ(shown.first().first().toLongLong(), imageId);
    EXPECT_FALSE(picture()->awaitingImage());
    EXPECT_EQ(picture()->image().size(), QSize(kSlowSide, kSlowSide));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::darkCyan)));
}

TEST_F(PictureLoadingTest, aPictureReadForARecordLeftMeanwhileNeverLandsInTheNextOne)
{
    const qint64 slow = recordWithPicture(Qt::red, kSlowSide);
    const qint64 quick = recordWithPicture(Qt::blue, 0);
    showForm();
    ImageCache::sharedCache().releaseImages();
    QSignalSpy shown(&controller->form(), &CardForm::pictureShown);

    controller->showRecord(slow);
    controller->showRecord(quick);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->form().readingPictures(); }, 20000));
    // The slow one's read has ended too (it fills the cache) and was dropped.
    ASSERT_TRUE(QTest::qWaitFor(
        [this, slow] { return ImageCache::sharedCache().contains(pathOf(slow)); }, 20000));
    QApplication::processEvents();
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::blue)));
    EXPECT_EQ(picture()->path(), pathOf(quick));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(controller->saveCount(), 0);
}

TEST_F(PictureLoadingTest, aDroppedFileIsTakenOnlyOnceReadAndNotIntoARecordShownAfterIt)
{
    const qint64 first = recordWithPicture(Qt::red, 0);
    const qint64 second = recordWithPicture(Qt::blue, 0);
    showForm();
    controller->showRecord(first);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->form().readingPictures(); }, 5000));
    const QString large = dir->filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(large, slowPng(kSlowSide, Qt::green)));
    QSignalSpy read(picture(), &PictureFieldEditor::pictureRead);

    // Dropped, then the person moves on before the file is read: neither record changes.
    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), large));
    EXPECT_TRUE(picture()->readingPicture());
    EXPECT_EQ(controller->saveCount(), 0); // nothing written before the picture is read
    controller->showRecord(second);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !picture()->readingPicture(); }, 20000));
    QApplication::processEvents();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(controller->saveCount(), 0);
    EXPECT_EQ(undoStack.count(), 0);
    // The colour of a record's picture as stored, read through a second reader of the bundle.
    const auto storedColour = [this](qint64 record) {
        DBManager check;
        EXPECT_TRUE(check.openDB(bundle));
        EXPECT_TRUE(check.loadDbData());
        const qint64 id = check.recordDataForID(record)->value(imageId).toLongLong();
        return id > 0 ? centreOf(Pictures::decodeFile(check.imagePath(id))) : QColor();
    };
    EXPECT_TRUE(closeTo(storedColour(first), QColor(Qt::red)));
    EXPECT_TRUE(closeTo(storedColour(second), QColor(Qt::blue)));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::blue)));

    // Dropped and left to be read: written once, as one undo step.
    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), large));
    ASSERT_TRUE(read.wait(20000));
    EXPECT_TRUE(read.first().first().toBool());
    EXPECT_EQ(controller->saveCount(), 1);
    EXPECT_EQ(undoStack.count(), 1);
    EXPECT_TRUE(closeTo(storedColour(second), QColor(Qt::green)));
    EXPECT_TRUE(closeTo(storedColour(first), QColor(Qt::red)));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::green)));
}

struct RefusedDrop {
    const char* name;
    QByteArray (*bytes)();
    const char* alert;
};

class RefusedDropTest : public PictureLoadingTest,
                        public ::testing::WithParamInterface<RefusedDrop> {};

TEST_P(RefusedDropTest, aDropThatIsNoPictureTheProgramTakesChangesNothing)
{
    const qint64 shownRecord = recordWithPicture(Qt::red, 0);
    showForm();
    controller->showRecord(shownRecord);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->form().readingPictures(); }, 5000));
    const QString file = dir->filePath(QStringLiteral("dropped.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(file, GetParam().bytes()));
    const QStringList files = QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files);
    const qint64 before = db.recordDataForID(shownRecord)->value(imageId).toLongLong();
    Alert::TestHook::reset();
    QSignalSpy read(picture(), &PictureFieldEditor::pictureRead);

    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), file));
    ASSERT_TRUE(read.wait(20000));
    EXPECT_FALSE(read.first().first().toBool());
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown()[0].informativeText, QString::fromUtf8(GetParam().alert));
    EXPECT_EQ(controller->saveCount(), 0);
    EXPECT_EQ(undoStack.count(), 0);
    EXPECT_EQ(QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files), files);
    DBManager check;
    ASSERT_TRUE(check.openDB(bundle));
    ASSERT_TRUE(check.loadDbData());
    EXPECT_EQ(check.recordDataForID(shownRecord)->value(imageId).toLongLong(), before);
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::red)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDropTest,
    ::testing::Values(
        RefusedDrop{"unreadable", [] { return QByteArray("\x89PNG but nothing after it"); },
                    "The file could not be read as a picture."},
        RefusedDrop{"pastThePixelBound", [] { return testsupport::largeBlankPng(16384, 16384); },
                    "The picture is too large: it has more than 8,192 × 8,192 pixels."}),
    [](const ::testing::TestParamInfo<RefusedDrop>& info) { return std::string(info.param.name); });

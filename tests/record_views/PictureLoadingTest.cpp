#include "FormFixture.h"

#include "Alert.h"
#include "CellGeometry.h"
#include "FieldEditor.h"
#include "ImageCache.h"
#include "ImageViewTrackMouseDown.h"
#include "PictureFieldEditor.h"
#include "Pictures.h"
#include "RecordTableCellActions.h"
#include "RecordTableModel.h"
#include "TestSupport.h"
#include "ThumbnailReads.h"
#include "UseRecordListViewController.h"
#include "WorkPools.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

using formtest::FormTest;
using formtest::StoreListOwner;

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

// Every read on the shared pool has ended and its result has reached its continuation, also
// those of reads that a result started.
void settleReads()
{
    QThreadPool* pool = Background::sharedPool();
    do {
        ASSERT_TRUE(testsupport::waitUntil(
            "the picture reads on the shared pool", [pool] { return pool->waitForDone(0); },
            20000));
        QCoreApplication::sendPostedEvents();
    } while (!pool->waitForDone(0));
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
        const qint64 id = db.records().addRecordToDb(storetest::recordFor(
            db, {{mainId, color.name()}, {imageId, FieldValue::pictureValue(photo)}}));
        EXPECT_GT(id, 0);
        EXPECT_TRUE(db.records().loadDbData());
        if (side > 0) {
            EXPECT_TRUE(Pictures::writeFileAtomically(pathOf(id), slowPng(side, color)));
        }
        return id;
    }
    QString pathOf(qint64 record)
    {
        return db.imagePath(db.records().recordDataForID(record)->value(imageId).toLongLong());
    }
    // The colour of a record's picture as stored, read through a second reader of the bundle.
    QColor storedColour(qint64 record)
    {
        DBManager check;
        EXPECT_TRUE(check.openDB(bundle));
        EXPECT_TRUE(check.records().loadDbData());
        const qint64 id = check.records().recordDataForID(record)->value(imageId).toLongLong();
        return id > 0 ? centreOf(Pictures::decodeFile(check.imagePath(id))) : QColor();
    }
    // A refused picture: one alert saying `alert`, no undo step, the record's picture file and
    // the images folder as they were.
    void expectRefused(const char* alert, qint64 record, qint64 imageFileBefore,
                       const QStringList& filesBefore)
    {
        ASSERT_EQ(Alert::TestHook::shown().size(), 1);
        EXPECT_EQ(Alert::TestHook::shown()[0].informativeText, QString::fromUtf8(alert));
        EXPECT_EQ(undoStack.count(), 0);
        EXPECT_EQ(QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files), filesBefore);
        DBManager check;
        ASSERT_TRUE(check.openDB(bundle));
        ASSERT_TRUE(check.records().loadDbData());
        EXPECT_EQ(check.records().recordDataForID(record)->value(imageId).toLongLong(),
                  imageFileBefore);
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
    ASSERT_TRUE(shown.wait(testsupport::scaled(20000)));
    EXPECT_GT(ticks, 0); // the event loop ran while the picture was read
    EXPECT_EQ(shown.first().first().toLongLong(), imageId);
    EXPECT_FALSE(picture()->awaitingImage());
    EXPECT_EQ(picture()->image().size(), QSize(kSlowSide, kSlowSide));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::darkCyan)));
}

TEST_F(PictureLoadingTest, aPictureReadForARecordLeftMeanwhileNeverLandsInTheNextOne)
{
    const qint64 slow = recordWithPicture(Qt::red, kSlowSide);
    // Between the two: the neighbours of the slow record are read ahead when it is shown, and
    // the quick one's picture must still be read when the quick one is shown.
    recordWithPicture(Qt::green, 0);
    const qint64 quick = recordWithPicture(Qt::blue, 0);
    showForm();
    ImageCache::sharedCache().releaseImages();
    QSignalSpy shown(&controller->form(), &CardForm::pictureShown);

    controller->showRecord(slow);
    EXPECT_TRUE(picture()->awaitingImage());
    controller->showRecord(quick);
    EXPECT_TRUE(picture()->awaitingImage());
    ASSERT_NO_FATAL_FAILURE(settleReads());
    // Both reads have ended and their results reached the form; the slow one's was dropped.
    EXPECT_TRUE(ImageCache::sharedCache().contains(pathOf(slow)));
    EXPECT_FALSE(controller->form().readingPictures());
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
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return !controller->form().readingPictures(); }, 5000));
    const QString large = dir->filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(large, slowPng(kSlowSide, Qt::green)));
    QSignalSpy read(picture(), &PictureFieldEditor::pictureRead);

    // Dropped, then the person moves on before the file is read: neither record changes.
    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), large));
    EXPECT_TRUE(picture()->readingPicture());
    EXPECT_EQ(controller->saveCount(), 0); // nothing written before the picture is read
    controller->showRecord(second);
    ASSERT_TRUE(testsupport::waitUntil([this] { return !picture()->readingPicture(); }, 20000));
    QApplication::processEvents();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(controller->saveCount(), 0);
    EXPECT_EQ(undoStack.count(), 0);
    EXPECT_TRUE(closeTo(storedColour(first), QColor(Qt::red)));
    EXPECT_TRUE(closeTo(storedColour(second), QColor(Qt::blue)));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::blue)));

    // Dropped and left to be read: written once, as one undo step.
    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), large));
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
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
    ASSERT_TRUE(
        testsupport::waitUntil([this] { return !controller->form().readingPictures(); }, 5000));
    const QString file = dir->filePath(QStringLiteral("dropped.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(file, GetParam().bytes()));
    const QStringList files = QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files);
    const qint64 before = db.records().recordDataForID(shownRecord)->value(imageId).toLongLong();
    Alert::TestHook::reset();
    QSignalSpy read(picture(), &PictureFieldEditor::pictureRead);

    ASSERT_NO_FATAL_FAILURE(dropFile(picture()->imageView(), file));
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
    EXPECT_FALSE(read.first().first().toBool());
    EXPECT_EQ(controller->saveCount(), 0);
    ASSERT_NO_FATAL_FAILURE(expectRefused(GetParam().alert, shownRecord, before, files));
    EXPECT_TRUE(closeTo(centreOf(picture()->image()), QColor(Qt::red)));
}

namespace {

const RefusedDrop kRefusedFiles[] = {
    {"unreadable", [] { return QByteArray("\x89PNG but nothing after it"); },
     "The file could not be read as a picture."},
    {"pastThePixelBound", [] { return testsupport::largeBlankPng(16384, 16384); },
     "The picture is too large: it has more than 8,192 × 8,192 pixels."}};

std::string refusedName(const ::testing::TestParamInfo<RefusedDrop>& info)
{
    return info.param.name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Table, RefusedDropTest, ::testing::ValuesIn(kRefusedFiles), refusedName);

// --- The record table's picture cells --------------------------------------------------------

namespace {

// The record table over the same records.
class TablePicturesTest : public PictureLoadingTest {
protected:
    void TearDown() override
    {
        list.reset();
        owner.reset();
        PictureLoadingTest::TearDown();
    }
    void makeTable(bool shown)
    {
        owner = std::make_unique<StoreListOwner>(db, model);
        list = std::make_unique<UseRecordListViewController>(owner.get());
        model = list->model();
        model->setUndoStack(&undoStack);
        list->setDbStructure(db.structure().dbStructure());
        list->setDbArray(db.records().dbData());
        list->table()->resize(1200, 400);
        if (shown)
            list->table()->show();
    }
    QModelIndex cellOf(qint64 record) const
    {
        return model->index(model->rowOfRecord(record), model->columnOfField(imageId));
    }
    QImage pictureOf(qint64 record) const
    {
        return qvariant_cast<QImage>(cellOf(record).data(Qt::DecorationRole));
    }
    // Whether the cell alone was told to draw again.
    static bool toldAlone(const QSignalSpy& changed, const QModelIndex& cell)
    {
        return std::any_of(changed.begin(), changed.end(), [&cell](const QList<QVariant>& args) {
            return args.at(0).toModelIndex() == cell && args.at(1).toModelIndex() == cell;
        });
    }

    std::unique_ptr<StoreListOwner> owner;
    std::unique_ptr<UseRecordListViewController> list;
    RecordTableModel* model = nullptr;
};

} // namespace

TEST_F(TablePicturesTest, aCellShowsItsPictureOnceReadAndTheTableAnswersMeanwhile)
{
    const qint64 big = recordWithPicture(Qt::darkCyan, kSlowSide);
    ImageCache::sharedCache().releaseImages();
    makeTable(true);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    // The cell has no picture at once; its picture is read meanwhile.
    EXPECT_TRUE(pictureOf(big).isNull());
    EXPECT_GE(model->pictureReads().reading(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return toldAlone(changed, cellOf(big)); }, 20000));
    EXPECT_GT(ticks, 0); // the event loop ran while the picture was read
    // Each arrival is told for its own cell only.
    for (const QList<QVariant>& args : std::as_const(changed)) {
        EXPECT_EQ(args.at(0).toModelIndex(), args.at(1).toModelIndex());
        EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
    }
    const QImage shown = pictureOf(big);
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.height(), 2 * CellGeometry::kRowHeight);
    EXPECT_TRUE(closeTo(centreOf(shown), QColor(Qt::darkCyan)));
    // Printing draws the whole picture at once.
    EXPECT_EQ(qvariant_cast<QImage>(cellOf(big).data(RecordTableModel::PrintedPictureRole)).size(),
              QSize(kSlowSide, kSlowSide));
}

TEST_F(TablePicturesTest, aPictureReadForARowThatShowsAnotherRecordMeanwhileNeverLandsInIt)
{
    const qint64 slow = recordWithPicture(Qt::red, kSlowSide);
    const qint64 quick = recordWithPicture(Qt::blue, 0);
    ImageCache::sharedCache().releaseImages();
    makeTable(false);
    const int row = model->rowOfRecord(slow);
    EXPECT_TRUE(pictureOf(slow).isNull());

    // Sorted anew while the slow picture is read: its row shows the quick record now.
    RecordList order = db.records().dbData();
    order.swapItemsAt(row, model->rowOfRecord(quick));
    list->setDbArray(order);
    ASSERT_EQ(model->recordAt(row)->recId, quick);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    ASSERT_NO_FATAL_FAILURE(settleReads());
    EXPECT_TRUE(changed.isEmpty());
    // The row asks for its own picture and shows none until that is read.
    EXPECT_TRUE(pictureOf(quick).isNull());
    ASSERT_NO_FATAL_FAILURE(settleReads());
    EXPECT_TRUE(toldAlone(changed, cellOf(quick)));
    EXPECT_TRUE(closeTo(centreOf(pictureOf(quick)), QColor(Qt::blue)));
    // The slow picture was kept for its record, wherever that is listed now.
    EXPECT_TRUE(closeTo(centreOf(pictureOf(slow)), QColor(Qt::red)));
}

TEST_F(TablePicturesTest, aPictureChangedWhileTheOldOneIsReadShowsTheNewOne)
{
    const qint64 slow = recordWithPicture(Qt::red, kSlowSide);
    ImageCache::sharedCache().releaseImages();
    makeTable(false);
    EXPECT_TRUE(pictureOf(slow).isNull());

    // A new picture is written under the same name while the old one is read.
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(model->setData(cellOf(slow), QVariantList{green}));
    ASSERT_NO_FATAL_FAILURE(settleReads());
    EXPECT_TRUE(pictureOf(slow).isNull());
    ASSERT_NO_FATAL_FAILURE(settleReads());
    EXPECT_TRUE(closeTo(centreOf(pictureOf(slow)), QColor(Qt::green)));
}

TEST_F(TablePicturesTest, aChosenLargeFileIsReadWhileTheTableAnswersAndLandsInItsOwnRecord)
{
    const qint64 first = recordWithPicture(Qt::red, 0);
    const qint64 second = recordWithPicture(Qt::blue, 0);
    makeTable(true);
    const QString large = dir->filePath(QStringLiteral("large.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(large, slowPng(kSlowSide, Qt::green)));
    QSignalSpy read(list->cellActions(), &RecordTableCellActions::imageFileRead);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    list->cellActions()->takeImageFile(model->rowOfRecord(first), model->columnOfField(imageId),
                                       large);
    EXPECT_EQ(owner->saves, 0); // nothing written before the picture is read
    // Sorted anew meanwhile: the picture still goes to its own record.
    RecordList order = db.records().dbData();
    order.swapItemsAt(model->rowOfRecord(first), model->rowOfRecord(second));
    list->setDbArray(order);
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(read.first().first().toBool());
    EXPECT_EQ(owner->saves, 1);
    EXPECT_EQ(undoStack.count(), 1);
    EXPECT_TRUE(closeTo(storedColour(first), QColor(Qt::green)));
    EXPECT_TRUE(closeTo(storedColour(second), QColor(Qt::blue)));
}

namespace {

class RefusedTableFileTest : public TablePicturesTest,
                             public ::testing::WithParamInterface<RefusedDrop> {};

} // namespace

TEST_P(RefusedTableFileTest, aChosenFileThatIsNoPictureTheProgramTakesChangesNothing)
{
    const qint64 shownRecord = recordWithPicture(Qt::red, 0);
    makeTable(true);
    const QString file = dir->filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(Pictures::writeFileAtomically(file, GetParam().bytes()));
    const QStringList files = QDir(bundle + QStringLiteral("/images")).entryList(QDir::Files);
    const qint64 before = db.records().recordDataForID(shownRecord)->value(imageId).toLongLong();
    Alert::TestHook::reset();
    QSignalSpy read(list->cellActions(), &RecordTableCellActions::imageFileRead);

    list->cellActions()->takeImageFile(model->rowOfRecord(shownRecord),
                                       model->columnOfField(imageId), file);
    ASSERT_TRUE(read.wait(testsupport::scaled(20000)));
    EXPECT_FALSE(read.first().first().toBool());
    EXPECT_EQ(owner->saves, 0);
    ASSERT_NO_FATAL_FAILURE(expectRefused(GetParam().alert, shownRecord, before, files));
    EXPECT_TRUE(closeTo(storedColour(shownRecord), QColor(Qt::red)));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedTableFileTest, ::testing::ValuesIn(kRefusedFiles),
                         refusedName);

TEST(ThumbnailReadsTest, aFastScrollStartsFewReadsAndTheLatestRowsAreReadFirst)
{
    constexpr int kRows = 1000;
    QSemaphore gate;
    // Whatever happens, no read stays blocked past the test.
    const auto opened = qScopeGuard([&gate] { gate.release(kRows); });
    QStringList arrived;
    ThumbnailReads reads(
        [&gate](const QString&) {
            gate.acquire();
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            return picture;
        },
        [&arrived](const QString& path, const ThumbnailReads::Cell&) { arrived.append(path); },
        kRows);
    for (int row = 0; row < kRows; ++row)
        EXPECT_FALSE(reads.picture(QString::number(row), {row, row, 0}).has_value());
    EXPECT_EQ(reads.reading(), ThumbnailReads::kMostReading);
    EXPECT_EQ(reads.waiting(), ThumbnailReads::kMostWaiting);

    gate.release(kRows);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.reading() == 0 && reads.waiting() == 0; },
                                       20000));
    ASSERT_EQ(arrived.size(), ThumbnailReads::kMostReading + ThumbnailReads::kMostWaiting);
    // The first two were under way; the others are the latest rows asked for.
    EXPECT_TRUE(arrived.contains(QStringLiteral("0")));
    EXPECT_TRUE(arrived.contains(QStringLiteral("1")));
    for (int row = kRows - ThumbnailReads::kMostWaiting; row < kRows; ++row)
        EXPECT_TRUE(arrived.contains(QString::number(row))) << row;
    // Read once, a picture is there when next asked; one never read is asked for again.
    EXPECT_TRUE(reads.picture(QString::number(kRows - 1), {}).has_value());
    EXPECT_FALSE(reads.picture(QStringLiteral("500"), {}).has_value());
    gate.release(kRows);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.reading() == 0; }, 20000));
}

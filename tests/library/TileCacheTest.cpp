/*
 * Tests the tile cache, which keeps each database's look (background, background mode and icon) in
 * one file per bundle under TileCache::folder so the library need not open the database again.
 * Each entry is tied to a stamp of the database file: a read with another stamp misses, and a
 * write is refused while the database changed too recently or when a picture exceeds the tile
 * limits. Tests age database.db with ageDatabase before they expect a look to be kept.
 * readPictures goes through LibraryEntryReader, which takes a cached look on a hit and writes one
 * after reading the database on a miss. Later tests spoil entry files, prune the folder and drive
 * OpenSectionController to check the colours the tiles show.
 */
#include "TileCache.h"
#include "DBListModel.h"
#include "LibraryEntryReader.h"
#include "LibraryTestSupport.h"
#include "OpenSectionController.h"
#include "TestSupport.h"

#include "Alert.h"
#include "DBManager.h"
#include "DBWindow.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The database's last change, moved back far enough for its look to be kept.
void ageDatabase(const QString& bundle, int seconds = 60)
{
    // setFileTime needs the file open for writing; the tests use the 60-second default for a state
    // old enough to keep, and 120 when a later change must still get a different stamp.
    QFile file(QDir(bundle).filePath(QStringLiteral("database.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                                 QFileDevice::FileModificationTime));
}

// A bundle in picture mode with an icon, both of one colour each.
QString makePictureBundle(const QString& folder, const QString& name, const QColor& background,
                          const QColor& icon)
{
    // Background mode 2 makes the stored image the one shown; the 300 by 150 icon comes back
    // smaller from the reader, as the first test checks.
    const QString bundle = makeBundle(folder, name);
    DBManager db;
    EXPECT_TRUE(db.openDBLazy(bundle));
    EXPECT_TRUE(db.appearance().setBackgroundImage(filled(800, 600, background)));
    EXPECT_TRUE(db.appearance().setBackgroundMode(2));
    EXPECT_TRUE(db.datesAndIcon().setIcon(filled(300, 150, icon)));
    return bundle;
}

QColor middleOf(const QImage& image)
{
    // The centre pixel is enough here because every picture the tests make is one flat colour.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class TileCacheTest : public ::testing::Test {
protected:
    // The cache folder is shared by all tests and lies outside the databases folder, so it is
    // removed both before and after each test.
    void SetUp() override
    {
        folder = freshDatabasesFolder();
        QDir(TileCache::folder()).removeRecursively();
    }
    void TearDown() override { QDir(TileCache::folder()).removeRecursively(); }

    LibraryEntryReader::Pictures readPictures(const QString& bundle)
    {
        // Reads through the same reader the library uses, with a fresh ClosedBundle each time, so
        // cache hits, misses and writes happen just as they do in use.
        ClosedBundle closed;
        return LibraryEntryReader::readPictures(closed, bundle, QFileInfo(bundle).fileName());
    }

    QString folder;
};

TEST_F(TileCacheTest, aReadKeepsTheLookAndTheNextReadTakesItFromTheCache)
{
    const QString bundle = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    ageDatabase(bundle);
    // Nothing has been written after creating and aging the bundle, so the read misses.
    EXPECT_FALSE(TileCache::read(bundle, TileCache::stampOf(bundle))); // a miss

    const LibraryEntryReader::Pictures first = readPictures(bundle);
    EXPECT_EQ(first.backgroundMode, 2);
    // The 300 by 150 icon comes back as 256 by 128, keeping its 2:1 shape.
    EXPECT_EQ(first.icon.size(), QSize(256, 128));
    EXPECT_EQ(middleOf(first.background), QColor(Qt::red));

    // The reader kept what it read, under the current stamp.
    const std::optional<TileCache::Look> kept = TileCache::read(bundle, TileCache::stampOf(bundle));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->backgroundMode, 2);
    EXPECT_DOUBLE_EQ(kept->created, 1000);
    EXPECT_EQ(kept->icon.size(), first.icon.size());
    EXPECT_EQ(middleOf(kept->icon), QColor(Qt::green));
    EXPECT_EQ(kept->background.convertToFormat(QImage::Format_RGB32),
              first.background.convertToFormat(QImage::Format_RGB32));

    // A hit reads the cache, not the database: a look kept for this very state is what shows.
    TileCache::Look other = *kept;
    other.background = filled(10, 10, Qt::blue);
    // A blue background is written for the same stamp; if readPictures now shows blue, it took the
    // look from the cache and not from the red database.
    ASSERT_TRUE(TileCache::write(bundle, TileCache::stampOf(bundle), other));
    EXPECT_EQ(middleOf(readPictures(bundle).background), QColor(Qt::blue));
}

TEST_F(TileCacheTest, aChangedDatabaseIsReadAgainNeverShownWithItsOldPicture)
{
    const QString bundle = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    // Aged by 120 seconds, so the write below leaves a stamp that differs from the kept one.
    ageDatabase(bundle, 120);
    EXPECT_EQ(middleOf(readPictures(bundle).background), QColor(Qt::red));
    const TileCache::Stamp before = TileCache::stampOf(bundle);
    ASSERT_TRUE(TileCache::read(bundle, before));
    {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(bundle));
        ASSERT_TRUE(db.appearance().setBackgroundImage(filled(800, 600, Qt::yellow)));
    }
    // Changing the background rewrites database.db, so its stamp no longer equals `before` and the
    // old entry misses.
    EXPECT_FALSE(TileCache::stampOf(bundle) == before);
    EXPECT_FALSE(TileCache::read(bundle, TileCache::stampOf(bundle)));
    EXPECT_EQ(middleOf(readPictures(bundle).background), QColor(Qt::yellow));
    // Just written: not kept yet, as a next change could carry the same time stamp.
    EXPECT_FALSE(TileCache::read(bundle, TileCache::stampOf(bundle)));
    // Once aged, the next read writes the yellow look, and from then on the cache hits.
    ageDatabase(bundle);
    EXPECT_EQ(middleOf(readPictures(bundle).background), QColor(Qt::yellow));
    ASSERT_TRUE(TileCache::read(bundle, TileCache::stampOf(bundle)));
    EXPECT_EQ(middleOf(TileCache::read(bundle, TileCache::stampOf(bundle))->background),
              QColor(Qt::yellow));
}

TEST_F(TileCacheTest, aRecentStampOrPicturesLargerThanATileAreNotKept)
{
    const QString bundle = makeBundle(folder, "Books.cardexo");
    TileCache::Look look;
    look.icon = filled(64, 64, Qt::green);
    // The write is refused for a database that was just made, even with a small picture.
    EXPECT_FALSE(TileCache::write(bundle, TileCache::stampOf(bundle), look)); // just made
    ageDatabase(bundle);
    // A picture one pixel wider than the limit refuses the whole write, and the same holds for the
    // icon below.
    look.background = filled(TileCache::kBackgroundPixels + 1, 10, Qt::red);
    EXPECT_FALSE(TileCache::write(bundle, TileCache::stampOf(bundle), look));
    look.background = QImage();
    look.icon = filled(TileCache::kIconPixels + 1, 10, Qt::red);
    EXPECT_FALSE(TileCache::write(bundle, TileCache::stampOf(bundle), look));
    // None of the refused writes left an entry file behind.
    EXPECT_FALSE(QFile::exists(TileCache::entryPath(bundle)));
    look.icon = filled(64, 64, Qt::green);
    // Once the database is aged and the pictures are within limits, the write succeeds.
    EXPECT_TRUE(TileCache::write(bundle, TileCache::stampOf(bundle), look));
}

TEST_F(TileCacheTest, entriesAreNamedByAHashInsideTheCacheFolder)
{
    // A path with quotes, a non-ASCII letter and .. segments still maps to a file directly inside
    // the cache folder, named by 64 hex digits and .tile.
    const QString entry = TileCache::entryPath(folder + "/Books 'x' \u00fc/../../x.cardexo");
    EXPECT_EQ(QFileInfo(entry).absolutePath(), QDir(TileCache::folder()).absolutePath());
    EXPECT_TRUE(QFileInfo(entry).fileName().contains(QRegularExpression("^[0-9a-f]{64}\\.tile$")));
    EXPECT_NE(entry, TileCache::entryPath(folder + "/Books.cardexo"));
    // The path is normalised before it is hashed, so a .. detour to the same bundle gives the same
    // entry.
    EXPECT_EQ(TileCache::entryPath(folder + "/../Databases/Books.cardexo"),
              TileCache::entryPath(folder + "/Books.cardexo"));
}

TEST_F(TileCacheTest, pruningDropsTheEntriesOfGoneDatabasesAndKeepsTheFolderBounded)
{
    TileCache::Look look;
    look.icon = filled(64, 64, Qt::green);
    QStringList bundles;
    // Four entries, each aged and written with the same small look.
    for (const char* name : {"A.cardexo", "B.cardexo", "C.cardexo", "Gone.cardexo"}) {
        bundles.append(makeBundle(folder, name));
        ageDatabase(bundles.last());
        ASSERT_TRUE(TileCache::write(bundles.last(), TileCache::stampOf(bundles.last()), look));
    }
    // A leftover of an interrupted write, and the entries used in the order A, B, C.
    QFile stray(QDir(TileCache::folder()).filePath(QStringLiteral("x.tile.tmp")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // A, B and C get modification and access times of 300, 240 and 180 seconds ago, so A is the
    // least recently used.
    for (int i = 0; i < 3; ++i) {
        QFile entry(TileCache::entryPath(bundles.at(i)));
        ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
        ASSERT_TRUE(entry.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-300 + 60 * i),
                                      QFileDevice::FileModificationTime));
        ASSERT_TRUE(entry.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-300 + 60 * i),
                                      QFileDevice::FileAccessTime));
    }
    // Every entry holds the same look, so one size stands for each.
    const qint64 entrySize = QFileInfo(TileCache::entryPath(bundles.first())).size();

    // Pruning against the list of live bundles drops Gone's entry and the stray .tmp file and
    // keeps the other three.
    TileCache::prune(bundles.mid(0, 3));
    EXPECT_FALSE(QFile::exists(TileCache::entryPath(bundles.at(3))));
    EXPECT_FALSE(stray.exists());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QFile::exists(TileCache::entryPath(bundles.at(i)))) << i;

    // Room for two entries: the one used longest ago goes.
    TileCache::prune(bundles.mid(0, 3), 2 * entrySize + entrySize / 2);
    EXPECT_FALSE(QFile::exists(TileCache::entryPath(bundles.at(0))));
    EXPECT_TRUE(QFile::exists(TileCache::entryPath(bundles.at(1))));
    EXPECT_TRUE(QFile::exists(TileCache::entryPath(bundles.at(2))));
    // The entry that survived still reads back under its stamp.
    EXPECT_TRUE(TileCache::read(bundles.at(2), TileCache::stampOf(bundles.at(2))));
}

// How a cache file is spoiled.
enum class Damage { Garbage, Truncated, OtherBundles, Oversized, HugePicture, Empty };

// Runs the damage test once for each Damage value, on TileCacheTest's fresh folders.
class DamagedEntry : public TileCacheTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedEntry, isIgnoredAndWrittenAgainFromTheDatabase)
{
    const QString bundle = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    const QString other = makePictureBundle(folder, "Films.cardexo", Qt::blue, Qt::blue);
    ageDatabase(bundle);
    ageDatabase(other);
    // Reading both bundles writes their entries; the switch then spoils the Books entry.
    readPictures(bundle);
    readPictures(other);
    const QString entry = TileCache::entryPath(bundle);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    switch (GetParam()) {
    case Damage::Garbage:
        // Every seventh byte is altered.
        for (qsizetype i = 0; i < bytes.size(); i += 7)
            bytes[i] = char(bytes[i] ^ 0x5a);
        break;
    case Damage::Truncated:
        // The last third of the file is dropped.
        bytes.chop(bytes.size() / 3);
        break;
    case Damage::OtherBundles: {
        // Films' entry under Books' name: the stamp may match by chance, the bundle never.
        QFile films(TileCache::entryPath(other));
        ASSERT_TRUE(films.open(QIODevice::ReadOnly));
        bytes = films.readAll();
        break;
    }
    case Damage::Oversized:
        // Appending kMaxEntryBytes puts the file over the entry size limit, whatever its length
        // was before.
        bytes.append(QByteArray(TileCache::kMaxEntryBytes, 'x'));
        break;
    case Damage::HugePicture: {
        // The icon, 256 by 128, claims to be far wider than a tile.
        const qsizetype at = bytes.indexOf(QByteArray::fromHex("0000010000000080"));
        // The search must find the icon's size in the entry, or this case would test nothing.
        ASSERT_GT(at, 0);
        bytes.replace(at, 4, QByteArray::fromHex("7fffffff"));
        break;
    }
    case Damage::Empty:
        bytes.clear();
        break;
    }
    // The spoiled bytes replace the entry in place.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    // Every kind of damage makes the read miss instead of returning a wrong look.
    EXPECT_FALSE(TileCache::read(bundle, TileCache::stampOf(bundle)));
    // The reader falls back to the database, shows red and green, and writes a fresh entry that
    // the next read accepts.
    const LibraryEntryReader::Pictures pictures = readPictures(bundle);
    EXPECT_EQ(middleOf(pictures.background), QColor(Qt::red));
    EXPECT_EQ(middleOf(pictures.icon), QColor(Qt::green));
    const std::optional<TileCache::Look> again =
        TileCache::read(bundle, TileCache::stampOf(bundle));
    ASSERT_TRUE(again);
    EXPECT_EQ(middleOf(again->background), QColor(Qt::red));
}

// Six cases, one for each Damage value.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedEntry,
                         ::testing::Values(Damage::Garbage, Damage::Truncated, Damage::OtherBundles,
                                           Damage::Oversized, Damage::HugePicture, Damage::Empty));

// The library's tiles over real bundles, with and without kept looks.
class TilePictures : public TileCacheTest {
protected:
    // Resets Alert's test hook and makes a 900 by 600 widget to host the controller.
    void SetUp() override
    {
        TileCacheTest::SetUp();
        Alert::TestHook::reset();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
    }
    // The controller goes first; deferred deletes are then flushed until no DBWindow remains, and
    // only after that is the cache folder removed.
    void TearDown() override
    {
        controller.reset();
        EXPECT_TRUE(testsupport::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return DBWindow::allWindows().isEmpty();
        }));
        TileCacheTest::TearDown();
    }

    // A fresh library over the folder, once every tile has its pictures.
    void showLibrary()
    {
        // Any earlier controller is destroyed, so each call builds a fresh library that reads the
        // folder again.
        controller.reset();
        controller = std::make_unique<OpenSectionController>(window.get(), nullptr);
        window->show();
        // Waits for the window to be exposed within a scaled timeout, then until no tile is still
        // waiting for its pictures.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), testsupport::scaled(5000)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->picturesPending(); }));
    }

    // The colour the tile of `name` shows inside its document shape, near the lower left.
    QColor tileColor(const QString& name) const
    {
        const int row = controller->databasesList().indexOf(name);
        const QImage picture =
            controller->model()->index(row).data(DBListModel::PictureRole).value<QImage>();
        // The colour is sampled at a quarter of the width and nine tenths of the height of the
        // row's PictureRole image.
        return picture.pixelColor(picture.width() / 4, picture.height() * 9 / 10);
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<OpenSectionController> controller;
};

TEST_F(TilePictures, eachTileShowsItsOwnPictureFromTheDatabaseThenFromTheCache)
{
    const QString books = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    const QString films = makePictureBundle(folder, "Films.cardexo", Qt::blue, Qt::yellow);
    makeBundle(folder, "Plain.cardexo");
    for (const QString& bundle : {books, films})
        ageDatabase(bundle);
    // Pass 0 reads the databases and fills the cache; pass 1 must show the same colours, this time
    // from the cache.
    for (int pass = 0; pass < 2; ++pass) {
        showLibrary();
        EXPECT_EQ(tileColor("Books.cardexo"), QColor(Qt::red)) << pass;
        EXPECT_EQ(tileColor("Films.cardexo"), QColor(Qt::blue)) << pass;
        EXPECT_EQ(middleOf(controller->entryNamed("Films.cardexo")->icon), QColor(Qt::yellow));
        // Plain has no picture, so its background image stays null.
        EXPECT_TRUE(controller->entryNamed("Plain.cardexo")->backgroundImage.isNull());
        EXPECT_TRUE(QFile::exists(TileCache::entryPath(books)));
    }
}

TEST_F(TilePictures, aDatabaseChangedSinceItsLookWasKeptShowsItsNewPicture)
{
    const QString books = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    // Aged by 120 seconds, so the cyan change below gets a newer stamp than the kept look.
    ageDatabase(books, 120);
    showLibrary();
    ASSERT_EQ(tileColor("Books.cardexo"), QColor(Qt::red));
    ASSERT_TRUE(TileCache::read(books, TileCache::stampOf(books)));
    // The controller is dropped before the database is opened for writing.
    controller.reset();

    {
        DBManager db;
        ASSERT_TRUE(db.openDBLazy(books));
        ASSERT_TRUE(db.appearance().setBackgroundImage(filled(800, 600, Qt::cyan)));
    }
    // The stamp has changed, so the kept red look is ignored and cyan shows; just written, cyan is
    // not kept yet.
    showLibrary();
    EXPECT_EQ(tileColor("Books.cardexo"), QColor(Qt::cyan));
    ageDatabase(books, 60); // another state again, now old enough to be kept
    showLibrary();
    EXPECT_EQ(tileColor("Books.cardexo"), QColor(Qt::cyan));
    // Now the cache holds cyan.
    EXPECT_EQ(middleOf(TileCache::read(books, TileCache::stampOf(books))->background),
              QColor(Qt::cyan));
}

TEST_F(TilePictures, aSpoiledCacheFileIsIgnoredAndTheTileShowsTheDatabasesPicture)
{
    const QString books = makePictureBundle(folder, "Books.cardexo", Qt::red, Qt::green);
    ageDatabase(books);
    // The cache folder is made and Books' entry is filled with 5000 filler bytes before the
    // library first reads it.
    QDir().mkpath(TileCache::folder());
    QFile entry(TileCache::entryPath(books));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QByteArray(5000, '\xff'));
    entry.close();
    showLibrary();
    // The tile shows the database's red, and the spoiled entry is replaced by one that reads.
    EXPECT_EQ(tileColor("Books.cardexo"), QColor(Qt::red));
    EXPECT_TRUE(TileCache::read(books, TileCache::stampOf(books)));
}

} // namespace

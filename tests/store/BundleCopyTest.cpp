/*
 * Checks that copying an open bundle carries the database and only the pictures its records name,
 * without changing the source. Each test starts from a fixture with one record naming a stored
 * picture and one picture file no record names. The tests cover four things: skipping unnamed
 * files, the file modes the copy gives, refusing or stopping a copy so the target does not exist,
 * and a copy that runs in the middle of a picture save. The free helpers read modes, free space
 * and folder listings straight from the file system, so results do not depend on the code being
 * checked.
 */
#include "BundleCopy.h"

#include "FaultPoint.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace storetest;
using testsupport::readFile;

namespace {

// Replaces any file at the path with the bytes. Because ASSERT_TRUE sits in a void helper, a
// failed open marks the test failed but returns only from this helper.
void writeCopyFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Resizing an empty file gives it its size without writing data. On a file system with holes, a 20
// GiB file made this way takes next to no space.
void makeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// Masking with 07777 keeps the permission bits and the setuid, setgid and sticky bits and drops
// the file type. A path lstat cannot read yields 0.
mode_t copyModeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Available blocks times fragment size gives the bytes an unprivileged writer may still use. -1
// marks a failed statvfs.
qint64 copyFreeSpaceAt(const QString& folder)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(folder).constData(), &info) == 0
               ? qint64(info.f_bavail) * qint64(info.f_frsize)
               : -1;
}

// Hidden entries are included and the list is sorted by name, so two listings compare equal only
// if they hold the same names.
QStringList copyEntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

class BundleCopyTest : public StoreTest {
protected:
    // A bundle whose one record names a picture, beside a picture nobody names.
    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        image = addField("Photo", FieldType::Image);
        ASSERT_GT(db.records().addRecordToDb(
                      recordFor(db, {{image, FieldValue::pictureValue(testPicture())}})),
                  0);
        // The image field holds the stored picture's id, read as a number; imagePath turns that id
        // into the picture's file.
        used = db.records().dbData().first()->value(image).toLongLong();
        // No record holds 4242, so this file is a picture the copy must leave out.
        unused = db.imagePath(4242);
        writeCopyFile(unused, testPictureAsPng());
        target = dir->filePath("Copy.cardexo");
    }

    qint64 image = 0;
    qint64 used = 0;
    QString unused;
    QString target;
};

} // namespace

TEST_F(BundleCopyTest, onlyThePicturesTheRecordsNameTravelAndTheSourceStaysAsItWas)
{
    // A huge sparse file nobody names is never read, let alone written out densely.
    makeSparseFile(db.imagePath(4343), qint64(20) << 30);
    // Taken before the copy so the last check shows that the source's images folder neither gained
    // nor lost an entry.
    const QStringList sourceBefore = copyEntriesOf(bundle + "/images");
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(BundleCopy::copy(bundle, target), BundleCopy::Result::Copied);
    // Reading and writing 20 GiB densely would not finish within 20 000 ms, so this bound shows
    // the unnamed sparse file was skipped.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(copyEntriesOf(target), (QStringList{"database.db", "images"}));
    // The full-resolution partner is expected only when the store wrote one for this picture;
    // otherwise only the plain picture travels.
    QStringList named{QFileInfo(db.imagePath(used)).fileName()};
    if (QFileInfo::exists(db.fullResolutionImagePath(used)))
        named << QFileInfo(db.fullResolutionImagePath(used)).fileName();
    named.sort();
    EXPECT_EQ(copyEntriesOf(target + "/images"), named);
    EXPECT_EQ(readFile(target + "/images/" + named.first()), readFile(db.imagePath(used)));
    EXPECT_EQ(copyEntriesOf(bundle + "/images"), sourceBefore);
}

TEST_F(BundleCopyTest, aCopyFromOutsideTakesItsModesFromTheUmaskAndNoSpecialBit)
{
    // Source modes chosen so that FromUmask must ignore them: 0666 on the database and 04777,
    // setuid included, on the picture.
    ASSERT_EQ(::chmod(QFile::encodeName(bundle + "/database.db").constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(db.imagePath(used)).constData(), 04777), 0);
    // With umask 027, FromUmask gives files 0666 & ~027 = 0640 and folders 0777 & ~027 = 0750. The
    // umask is set back before any assertion could return early.
    const mode_t previous = ::umask(027);
    const BundleCopy::Result outside =
        BundleCopy::copy(bundle, target, {FileCopy::Modes::FromUmask, {}});
    // The default options keep the source's modes, which the last check expects as 0777 for a
    // 04777 source.
    const BundleCopy::Result kept = BundleCopy::copy(bundle, dir->filePath("Kept.cardexo"));
    ::umask(previous);
    ASSERT_EQ(outside, BundleCopy::Result::Copied);
    ASSERT_EQ(kept, BundleCopy::Result::Copied);
    const QString picture = "/images/" + QFileInfo(db.imagePath(used)).fileName();
    EXPECT_EQ(copyModeOf(target + "/database.db"), mode_t(0640));
    EXPECT_EQ(copyModeOf(target + picture), mode_t(0640));
    EXPECT_EQ(copyModeOf(target + "/images"), mode_t(0750));
    // A copy of the person's own keeps the file's bits, but never a special one.
    EXPECT_EQ(copyModeOf(dir->filePath("Kept.cardexo") + picture), mode_t(0777));
}

TEST_F(BundleCopyTest, aCopyThatCannotFitOrIsStoppedLeavesNothing)
{
    // The named picture says it is larger than the free space: refused before it is read.
    const qint64 free = copyFreeSpaceAt(dir->path());
    ASSERT_GT(free, 0);
    // The picture claims 1 GiB more than is free yet takes no space. Only a size check made before
    // reading can therefore return NoSpace.
    makeSparseFile(db.imagePath(used), free + (qint64(1) << 30));
    EXPECT_EQ(BundleCopy::copy(bundle, target), BundleCopy::Result::NoSpace);
    EXPECT_FALSE(QFileInfo::exists(target));

    // With a real picture back the bundle fits, so the next refusal can only come from the stop
    // callback, which asks to stop at once. The plain copy that follows shows neither refusal left
    // anything at the target.
    writeCopyFile(db.imagePath(used), testPictureAsPng());
    EXPECT_EQ(BundleCopy::copy(bundle, target, {FileCopy::Modes::Kept, [] { return true; }}),
              BundleCopy::Result::Stopped);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(BundleCopy::copy(bundle, target), BundleCopy::Result::Copied);
}

// A picture save is held after its record is committed and before its file takes its name: a
// copy made then leaves the save's file alone, and the save ends with its picture in place.
TEST_F(BundleCopyTest, aCopyDuringAPictureSaveLosesNoPicture)
{
    BundleCopy::Result during = BundleCopy::Result::Failed;
    QStringList stagedDuring;
    // The waypoint hook is called at named moments inside the store. Only "pictures committed" is
    // acted on, which is while the save is held between committing its record and renaming its
    // file.
    FaultPoint::setWaypoint([&](const char* moment) {
        if (qstrcmp(moment, "pictures committed") != 0)
            return;
        const QStringList files = copyEntriesOf(bundle + "/images");
        for (const QString& name : files)
            if (name.endsWith(".saving"))
                stagedDuring << name;
        // The copy runs inside the hook, on the saving thread, while the save is paused.
        during = BundleCopy::copy(bundle, target);
    });
    const bool saved = db.records().modifyRecordFields(
        {image}, changeFor(db, {{image, FieldValue::pictureValue(testPicture(20, 20, Qt::blue))}}),
        db.records().dbData().first()->recId);
    // Cleared at once so that no later save in the process runs a copy.
    FaultPoint::setWaypoint({});
    ASSERT_TRUE(saved);
    // A non-empty list proves the copy really overlapped a staged picture file.
    EXPECT_FALSE(stagedDuring.isEmpty());
    EXPECT_EQ(during, BundleCopy::Result::Copied);
    const qint64 now = db.records().dbData().first()->value(image).toLongLong();
    EXPECT_TRUE(QFileInfo::exists(db.imagePath(now)));
    // The live bundle lost nothing: not even the picture nobody names.
    EXPECT_TRUE(QFileInfo::exists(unused));
    for (const QString& name : copyEntriesOf(bundle + "/images"))
        EXPECT_FALSE(name.endsWith(".saving")) << name.toStdString();
}

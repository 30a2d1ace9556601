/*
 * Tests TemporaryCopies, which makes scratch folders and records each one in a CopyJournal while
 * it exists. `make` creates a folder under the given temporary path and records it. `remove`
 * deletes the folder together with its record. `removeLeftovers` and `clearStagingFolder` clean up
 * after runs that ended early, guided by the records still pending. The journal lives in its own
 * data folder, apart from the temporary folder it describes.
 */
#include "TemporaryCopies.h"
#include "CopyJournal.h"
#include "FaultPoint.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class TemporaryCopiesTest : public ::testing::Test {
protected:
    // Clears any armed fault point so the next test starts without one.
    void TearDown() override { FaultPoint::disarm(); }

    QTemporaryDir dir;
    // These members are declared after `dir` and are built from its path; members initialise in
    // declaration order.
    const QString temporary = dir.filePath("tmp");
    const CopyJournal journal{dir.filePath("data/journal")};
};

TEST_F(TemporaryCopiesTest, aCopyIsRecordedWhileItLivesAndGoesWithItsRecord)
{
    ASSERT_TRUE(QDir().mkpath(temporary));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    const QString folder = TemporaryCopies::make("download", journal, temporary);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("cardexo-download-"));
    // The new folder must not be readable by group or others.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    testsupport::writeFile(folder + "/A.cardexo/database.db", "records");
    // Another process's start sees it (this one's live records are its own).
    const QString again = TemporaryCopies::make("download", journal, temporary);
    // A second make gives a distinct folder, so two copies of the same kind never share one.
    EXPECT_NE(again, folder);
    EXPECT_TRUE(TemporaryCopies::remove(again, journal));
    EXPECT_TRUE(TemporaryCopies::remove(folder, journal));
    // After both removes, neither the temporary folder nor the journal folder holds anything.
    EXPECT_EQ(entriesOf(temporary), QStringList());
    EXPECT_EQ(entriesOf(journal.folder()), QStringList());
}

// A run ended by a kill at any of its steps (the files stay as a kill leaves them): the next
// start leaves nothing of its copy.
TEST_F(TemporaryCopiesTest, whatARunCutShortLeftGoesAtTheNextStart)
{
    ASSERT_TRUE(QDir().mkpath(temporary));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    const int points = testsupport::everyFaultPoint(
        [] {},
        [&] {
            const QString folder = TemporaryCopies::make("download", journal, temporary);
            // A stop inside make can leave no folder, and the check still runs afterwards.
            if (folder.isEmpty())
                return;
            // The write is a step of its own, so a stop can fall between filling the folder and
            // removing it.
            FaultPoint::step([&] {
                testsupport::writeFile(folder + "/B.cardexo/database.db", "records");
                return true;
            });
            TemporaryCopies::remove(folder, journal);
        },
        [&] {
            // Wherever the run stopped, `removeLeftovers` must clear both the copy and its record.
            TemporaryCopies::removeLeftovers(journal);
            EXPECT_EQ(entriesOf(temporary), QStringList());
            EXPECT_TRUE(journal.pending().isEmpty());
        });
    // At least five stopping places must have been tried.
    EXPECT_GE(points, 5);
}

// A record whose folder is not one of the program's temporary folders, whether named directly or
// reached through `..`, is dropped without deleting anything at that place.
TEST_F(TemporaryCopiesTest, aRecordNamingAFolderTheProgramDoesNotNameIsNotFollowed)
{
    const QString someone = dir.filePath("Documents");
    testsupport::writeFile(someone + "/letter.txt", "mine");
    for (const QString& path : {someone, dir.filePath("tmp/cardexo-x/../../Documents")}) {
        CopyRecord record;
        record.kind = CopyKind::TemporaryCopy;
        record.staging = path;
        ASSERT_TRUE(journal.begin(record));
        journal.release(record.id);
    }
    TemporaryCopies::removeLeftovers(journal);
    EXPECT_EQ(entriesOf(someone), QStringList{"letter.txt"});
    EXPECT_TRUE(journal.pending().isEmpty());
}

// Clearing the staging folder deletes every entry except those a pending record names as its
// destination.
TEST_F(TemporaryCopiesTest, theStagingFolderKeepsOnlyWhatAnOpenRecordNames)
{
    const QString staging = dir.filePath("Temp");
    testsupport::writeFile(staging + "/Books.cardexo_merged/database.db", "merged");
    testsupport::writeFile(staging + "/Films.cardexo_temp/database.db", "copy");
    testsupport::writeFile(staging + "/pictures-aside/1", "picture");
    CopyRecord record;
    record.kind = CopyKind::DeviceCopyDown;
    record.to = staging + "/Films.cardexo_temp";
    ASSERT_TRUE(journal.begin(record));
    journal.release(record.id);
    TemporaryCopies::clearStagingFolder(staging, journal);
    EXPECT_EQ(entriesOf(staging), QStringList{"Films.cardexo_temp"});
}

} // namespace

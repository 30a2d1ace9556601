/*
 * Tests SyncBaseFiles, which keeps one base file per synced database for each side, in a folder
 * per side under `FolderPaths::syncBasesPath()`. `pathFor(side, name)` builds these paths.
 * `renameDatabase` and `removeDatabase` act on one database's files across every side folder and
 * leave other databases' files alone. The bases folder is removed before and after each test, so
 * every test starts from nothing and leaves nothing behind.
 */
#include "SyncBaseFiles.h"
#include "FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class SyncBaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(FolderPaths::syncBasesPath()).removeRecursively(); }
    void TearDown() override { QDir(FolderPaths::syncBasesPath()).removeRecursively(); }

    // Writes one side's base file for a database, creating the side's folder first.
    static void put(const QString& side, const QString& name, const QByteArray& bytes)
    {
        const QString path = SyncBaseFiles::pathFor(side, name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray held(const QString& side, const QString& name)
    {
        QFile file(SyncBaseFiles::pathFor(side, name));
        // A missing file reads as "none", so it differs from any content the tests write.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("none");
    }
    // The databases whose files `side` holds, by their file names.
    static QStringList filesOf(const QString& side)
    {
        // Lists the folder that holds a made-up name's path, which is the side's own folder.
        return QDir(QFileInfo(SyncBaseFiles::pathFor(side, QStringLiteral("x"))).path())
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Maps database names to the file names `pathFor` gives them, since the two need not be equal.
    static QStringList named(const QString& side, const QStringList& names)
    {
        QStringList files;
        for (const QString& name : names)
            files.append(QFileInfo(SyncBaseFiles::pathFor(side, name)).fileName());
        return files;
    }
};

// Side and database names containing `..`, slashes or dots must still give a path under the bases
// root. That path is exactly one folder deep and already clean, so no `..` is left in it.
TEST_F(SyncBaseFilesTest, aPathStaysOneNameInsideTheBasesFolderWhateverTheNames)
{
    const QString root = FolderPaths::syncBasesPath() + QLatin1Char('/');
    for (const auto& [side, name] :
         {std::pair{"CloudFolder", "Books.cardexo"}, std::pair{"../..", "../../x"},
          std::pair{"192.168.1.4", "a/b.cardexo"}}) {
        const QString path = SyncBaseFiles::pathFor(side, name);
        EXPECT_TRUE(path.startsWith(root)) << path.toStdString();
        EXPECT_EQ(path.mid(root.size()).count(QLatin1Char('/')), 1) << path.toStdString();
        EXPECT_EQ(QDir::cleanPath(path), path) << path.toStdString();
    }
}

// The rename must move Books' file on both sides, replace the stale Novels file, and leave Films
// untouched.
TEST_F(SyncBaseFilesTest, renamingADatabaseMovesItsFileWithEverySideAndNoOtherDatabases)
{
    put("CloudFolder", "Books.cardexo", "cloud books");
    put("192.168.1.4", "Books.cardexo", "phone books");
    put("192.168.1.4", "Films.cardexo", "phone films");
    // Left by an earlier database of the new name: never this one's.
    put("CloudFolder", "Novels.cardexo", "stale");

    EXPECT_TRUE(SyncBaseFiles::renameDatabase("Books.cardexo", "Novels.cardexo"));
    EXPECT_EQ(held("CloudFolder", "Novels.cardexo"), "cloud books");
    EXPECT_EQ(held("192.168.1.4", "Novels.cardexo"), "phone books");
    EXPECT_EQ(held("192.168.1.4", "Films.cardexo"), "phone films");
    EXPECT_EQ(filesOf("CloudFolder"), named("CloudFolder", {"Novels.cardexo"}));
    // The listings show that Books' files are gone and that no second Novels file is kept.
    EXPECT_EQ(filesOf("192.168.1.4"), named("192.168.1.4", {"Films.cardexo", "Novels.cardexo"}));

    // A change of letter case alone, and a database never synced, move what there is.
    EXPECT_TRUE(SyncBaseFiles::renameDatabase("Novels.cardexo", "novels.cardexo"));
    EXPECT_EQ(held("CloudFolder", "novels.cardexo"), "cloud books");
    // A database with no base files renames successfully and creates none.
    EXPECT_TRUE(SyncBaseFiles::renameDatabase("Never.cardexo", "Other.cardexo"));
    EXPECT_EQ(filesOf("CloudFolder"), named("CloudFolder", {"novels.cardexo"}));
}

TEST_F(SyncBaseFilesTest, deletingADatabaseRemovesItsFilesWithEverySideOnly)
{
    put("CloudFolder", "Books.cardexo", "cloud books");
    put("192.168.1.4", "Books.cardexo", "phone books");
    put("192.168.1.4", "Films.cardexo", "phone films");

    EXPECT_TRUE(SyncBaseFiles::removeDatabase("Books.cardexo"));
    EXPECT_TRUE(filesOf("CloudFolder").isEmpty());
    EXPECT_EQ(filesOf("192.168.1.4"), named("192.168.1.4", {"Films.cardexo"}));
    // A second removal finds nothing and still succeeds.
    EXPECT_TRUE(SyncBaseFiles::removeDatabase("Books.cardexo")); // nothing left: nothing to do
}

// With no bases folder at all, rename and remove both succeed.
TEST_F(SyncBaseFilesTest, withoutAnyBasesNothingFails)
{
    EXPECT_TRUE(SyncBaseFiles::renameDatabase("Books.cardexo", "Novels.cardexo"));
    EXPECT_TRUE(SyncBaseFiles::removeDatabase("Books.cardexo"));
}

} // namespace

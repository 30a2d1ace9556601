// Dropbox backups and restores cut short after every change on either side in turn (the files
// stay as a kill would leave them), then run again: a whole backup always stands somewhere, the
// library holds one whole set, and the next run ends clean.
#include "CloudTestSupport.h"

#include "CopyJournal.h"
#include "FaultPoint.h"
#include "RestoreSwap.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using cloudtest::anyTemp;
using cloudtest::tree;

namespace {

const QString kCutBackup = QStringLiteral("/Cardexo/Cardexo Backups/5 March 2024 09_07 Mac");

// Every file below `folder` with its size.
QMap<QString, qint64> remoteSizesOf(const QString& folder)
{
    QMap<QString, qint64> sizes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        sizes.insert(QDir(folder).relativeFilePath(info.filePath()), info.size());
    }
    return sizes;
}

class DropboxCrashPoints : public DropboxTest {
protected:
    void TearDown() override
    {
        FaultPoint::disarm();
        DropboxTest::TearDown();
    }

    bool serverIdle()
    {
        return testsupport::waitUntil([this] { return server_->busy() == 0; }, 10000);
    }

    void backUp(const QList<UploadItem>& items)
    {
        delegate_ = RecordingDelegate();
        auto g = gateway();
        g->backupFiles(kCutBackup, items);
        ASSERT_TRUE(finish(*g, 60000));
        ASSERT_TRUE(serverIdle());
        QCoreApplication::processEvents();
    }

    void download(const QString& into)
    {
        delegate_ = RecordingDelegate();
        auto g = gateway();
        g->downloadBackup(kCutBackup, into);
        ASSERT_TRUE(finish(*g, 60000));
    }

    // Everything a run of `kind` does, counted once, then cut short after each step in turn.
    int everyPoint(const std::function<void()>& prepare, const std::function<void()>& run,
                   const std::function<void()>& afterCut, const std::function<void()>& check)
    {
        return testsupport::everyFaultPoint(prepare, run, [&] {
            afterCut();
            run(); // started again
            check();
        });
    }
};

TEST_F(DropboxCrashPoints, aBackupCutShortAnywhereKeepsAWholeBackupAndTheNextRunEndsClean)
{
    const QList<UploadItem> items = {{makeBundle(QStringLiteral("A"), {"1.jpg", "2.jpg"})},
                                     {makeBundle(QStringLiteral("B"), {})}};
    QMap<QString, qint64> whole;
    for (const UploadItem& item : items)
        for (const auto& [path, size] : remoteSizesOf(item.source).asKeyValueRange())
            whole.insert(QFileInfo(item.source).fileName().toLower() + "/" + path.toLower(), size);
    const auto lower = [](const QMap<QString, qint64>& sizes) {
        QMap<QString, qint64> result;
        for (const auto& [path, size] : sizes.asKeyValueRange())
            result.insert(path.toLower(), size);
        return result;
    };
    const int points = everyPoint(
        [&] {
            // A whole backup of the same minute is there already.
            QDir(remote("/Cardexo")).removeRecursively();
            backUp(items);
            ASSERT_EQ(delegate_.reports, QStringList{"backup"});
        },
        [&] { backUp(items); },
        [&] {
            // Cut short: a whole backup stands under its name or set aside.
            EXPECT_TRUE(lower(remoteSizesOf(remote(kCutBackup))) == whole ||
                        lower(remoteSizesOf(remote(kCutBackup + "_temp2"))) == whole);
        },
        [&] {
            EXPECT_EQ(delegate_.reports, QStringList{"backup"});
            EXPECT_EQ(lower(remoteSizesOf(remote(kCutBackup))), whole);
            EXPECT_FALSE(anyTemp(tree(server_->root())));
        });
    EXPECT_GT(points, 5);
    RecordProperty("interruption_points", points);
}

TEST_F(DropboxCrashPoints, aRestoreCutShortAnywhereLeavesTheWholeOldLibraryOrTheRestoredOne)
{
    const QList<UploadItem> items = {{makeBundle(QStringLiteral("A"), {"1.jpg", "2.jpg"})},
                                     {makeBundle(QStringLiteral("B"), {"3.jpg"})}};
    backUp(items);
    ASSERT_EQ(delegate_.reports, QStringList{"backup"});
    const QString databases = localFolder() + "/Databases";
    const QString rescue = localFolder() + "/Mac";
    const QString downloaded = localFolder() + "/backup_imports";
    QMap<QString, qint64> oldSet;
    QMap<QString, qint64> restoredSet;
    for (const UploadItem& item : items)
        for (const auto& [path, size] : remoteSizesOf(item.source).asKeyValueRange())
            restoredSet.insert(QFileInfo(item.source).fileName() + "/" + path, size);

    const auto restore = [&] {
        QDir(downloaded).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(downloaded));
        download(downloaded);
        // As the restore window and the library do: only a whole download is restored.
        if (delegate_.reports != QStringList{"backupImported"})
            return;
        RestoreSwap::Request request;
        request.kind = CopyKind::DropboxRestore;
        request.source = downloaded;
        request.entries = QDir(downloaded).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        request.live = databases;
        request.rescueParent = rescue;
        RestoreSwap::run(request);
    };
    const int points = everyPoint(
        [&] {
            QDir(databases).removeRecursively();
            ASSERT_TRUE(writeTestFile(databases + "/Old.cardexo/database.db", "old library"));
            ASSERT_TRUE(writeTestFile(databases + "/Old.cardexo/images/1", "picture"));
            oldSet = remoteSizesOf(databases);
        },
        restore,
        [&] {
            RestoreSwap::recover({databases}, rescue);
            const QMap<QString, qint64> standing = remoteSizesOf(databases);
            EXPECT_TRUE(standing == oldSet || standing == restoredSet)
                << QStringList(standing.keys()).join(", ").toStdString();
        },
        [&] {
            EXPECT_EQ(remoteSizesOf(databases), restoredSet);
            EXPECT_FALSE(QFileInfo::exists(databases + "_temp"));
            EXPECT_FALSE(QFileInfo::exists(databases + ".replaced"));
            EXPECT_TRUE(CopyJournal().pending().isEmpty());
        });
    EXPECT_GT(points, 8);
    RecordProperty("interruption_points", points);
}

} // namespace

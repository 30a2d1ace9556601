// Dropbox backups and restores cut short after every change on either side in turn (the files
// stay as a kill would leave them), then run again: a whole backup always stands somewhere, the
// library holds one whole set, and the next run ends clean.
#include "CloudTestSupport.h"

#include "CopyJournal.h"
#include "FaultPoint.h"
#include "LongRun.h"
#include "RestoreSwap.h"
#include "TemporaryCopies.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThreadPool>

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

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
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
        // Work an earlier case left on the shared pools would count among this run's steps.
        const auto settled = [&] {
            testsupport::waitForBackgroundWork();
            EXPECT_TRUE(Background::longRunPool()->waitForDone(testsupport::scaled(60000)))
                << "the long runs an earlier case left";
            prepare();
        };
        return testsupport::everyFaultPoint(settled, run, [&] {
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
    const QString temporary = localFolder() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temporary));
    // A journal of this case's own: what other cases of the program left in the shared test
    // home is no part of this run.
    const CopyJournal journal(localFolder() + "/journal");
    QMap<QString, qint64> oldSet;
    QMap<QString, qint64> restoredSet;
    for (const UploadItem& item : items)
        for (const auto& [path, size] : remoteSizesOf(item.source).asKeyValueRange())
            restoredSet.insert(QFileInfo(item.source).fileName() + "/" + path, size);

    const auto restoreFrom = [&](const QString& downloaded) {
        RestoreSwap::Request request;
        request.kind = CopyKind::DropboxRestore;
        request.source = downloaded;
        request.entries = QDir(downloaded).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        request.live = databases;
        request.rescueParent = rescue;
        RestoreSwap::run(request, journal);
    };
    // As the restore window and the library do: the backup is downloaded into a recorded
    // temporary folder, only a whole download is restored, and the folder goes at the end.
    const auto restore = [&] {
        const QString downloaded =
            TemporaryCopies::make(QStringLiteral("backup_imports"), journal, temporary);
        if (downloaded.isEmpty())
            return;
        download(downloaded);
        if (delegate_.reports == QStringList{"backupImported"})
            restoreFrom(downloaded);
        TemporaryCopies::remove(downloaded, journal);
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
            // The start's recovery, in its order.
            RestoreSwap::recover({databases}, rescue, journal);
            TemporaryCopies::removeLeftovers(journal);
            const QMap<QString, qint64> standing = remoteSizesOf(databases);
            EXPECT_TRUE(standing == oldSet || standing == restoredSet)
                << QStringList(standing.keys()).join(", ").toStdString();
            EXPECT_EQ(entriesIn(temporary), QStringList());
        },
        [&] {
            EXPECT_EQ(remoteSizesOf(databases), restoredSet);
            EXPECT_FALSE(QFileInfo::exists(databases + "_temp"));
            EXPECT_FALSE(QFileInfo::exists(databases + ".replaced"));
            EXPECT_EQ(entriesIn(temporary), QStringList());
            EXPECT_TRUE(journal.pending().isEmpty());
        });
    EXPECT_GT(points, 8);
    RecordProperty("interruption_points", points);
}

} // namespace

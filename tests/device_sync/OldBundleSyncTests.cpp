// Syncs that meet a bundle of the old format (user version 0), whose pictures still await their
// one-time conversion, in the cloud folder or on the phone (the test FTP server on 127.0.0.1).
// The side a copy comes from is only read until the copy is proven whole; a conversion during a
// run happens in the merged copy only, shows on the sheet and stops with Stop.
#include "DatabaseDocument.h"
#include "FaultPoint.h"
#include "MergeFixture.h"
#include "SyncManagerFixture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

using namespace syncmanagertest;

enum class OtherSide { CloudFolder, Phone };

void PrintTo(OtherSide side, std::ostream* os)
{
    *os << (side == OtherSide::CloudFolder ? "cloudFolder" : "phone");
}

const QByteArray kJpegStart("\xFF\xD8\xFF", 3);

// Turns a bundle made by makeBundle (with pictures) into one of the old format: its pictures
// become PNGs of `side` × `side` pixels, one more picture that no record names is left beside
// them, and the user version goes back to 0.
void makeOld(const QString& bundle, int side)
{
    const QDir images(bundle + "/images");
    const QStringList names = images.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        testsupport::writeFile(images.filePath(name), testsupport::largeBlankPng(side, side));
    testsupport::writeFile(images.filePath("4242"), testsupport::largeBlankPng(64, 64));
    storetest::exec(bundle, "PRAGMA user_version = 0");
}

// Every file below `folder` by relative path, with a digest of its bytes (short to print).
QMap<QString, QString> digestsOf(const QString& folder)
{
    QMap<QString, QString> digests;
    for (const auto& [path, bytes] : treeOf(folder).asKeyValueRange())
        digests.insert(
            path,
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    return digests;
}

qint64 userVersionOf(const QString& bundle)
{
    return storetest::query(bundle, "PRAGMA user_version").toLongLong();
}

// The sync date read without the upgrade an ordinary open would run.
double syncDateAsItIs(const QString& bundle)
{
    DBManager db;
    return db.openDBAsItIs(bundle) ? db.datesAndIcon().getDates().at(2) : -2;
}

// Every picture of the bundle is a JPEG.
bool allPicturesAreJpeg(const QString& bundle)
{
    const QMap<QString, QByteArray> pictures = treeOf(bundle + "/images");
    if (pictures.isEmpty())
        return false;
    for (const QByteArray& bytes : pictures)
        if (!bytes.startsWith(kJpegStart))
            return false;
    return true;
}

class OldBundleSyncTest : public SyncManagerTest, public ::testing::WithParamInterface<OtherSide> {
protected:
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup, 0);
        tickEverything();
        if (GetParam() == OtherSide::CloudFolder) {
            Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
            ASSERT_TRUE(QDir().mkpath(other(QString())));
        } else {
            ASSERT_NO_FATAL_FAILURE(
                startPeer(std::make_unique<FtpTestServer>(FtpTestServer::Options{}), false));
        }
    }
    void TearDown() override
    {
        FaultPoint::disarm();
        Settings::instance().remove(SettingsKey::CloudDriveFolder);
    }

    // The other side's folder of bundles.
    QString other(const QString& name) const
    {
        return (GetParam() == OtherSide::CloudFolder ? drive.path() + "/Documents/Sync"
                                                     : peer->root()) +
               "/" + name;
    }
    QString here(const QString& name) const { return FolderPaths::databasesPath() + "/" + name; }

    void startRun()
    {
        const QStringList local = entriesOf(FolderPaths::databasesPath());
        if (GetParam() == OtherSide::CloudFolder)
            manager->syncWithCloudFolder(local);
        else
            manager->startSync(kLocalhost, peer->port(), local);
    }
    void sync()
    {
        startRun();
        ASSERT_TRUE(waitForEnd(60000));
        expectCleanEnd();
    }
    QStringList conversionTitles() const
    {
        return view.events.filter("progress Converting the pictures of “Contacts”");
    }

    QTemporaryDir drive;
};

// Both sides hold "Contacts" in the old format, with pictures: the merge converts them.
class OldMergeTest : public OldBundleSyncTest {
protected:
    void makeBoth(int pictureSide)
    {
        const QString mine =
            makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1", "m2", "m3"}, true);
        const QString theirs =
            makeBundle(other(QString()), "Contacts.cardexo", {"d1", "d2", "d3"}, true, 5000);
        {
            // Reading a bundle adds the tables it lacks: done once here, as any reader would.
            QTemporaryDir work;
            mergetest::ScriptedResolver resolver;
            ASSERT_TRUE(DatabaseMerge(resolver, mergetest::templatePath())
                            .merge(mine, theirs, work.filePath("primed")));
        }
        ASSERT_NO_FATAL_FAILURE(makeOld(mine, pictureSide));
        ASSERT_NO_FATAL_FAILURE(makeOld(theirs, pictureSide));
        hereBefore = digestsOf(mine);
        otherBefore = digestsOf(theirs);
    }

    QMap<QString, QString> hereBefore;
    QMap<QString, QString> otherBefore;
};

TEST_P(OldMergeTest, theMergedCopyHoldsThePicturesConvertedAndTheSheetShowedIt)
{
    ASSERT_NO_FATAL_FAILURE(makeBoth(300));
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(conversionTitles(),
              (QStringList{"progress Converting the pictures of “Contacts”… (0 of 6)",
                           "progress Converting the pictures of “Contacts”… (1 of 6)",
                           "progress Converting the pictures of “Contacts”… (2 of 6)",
                           "progress Converting the pictures of “Contacts”… (3 of 6)",
                           "progress Converting the pictures of “Contacts”… (4 of 6)",
                           "progress Converting the pictures of “Contacts”… (5 of 6)",
                           "progress Converting the pictures of “Contacts”… (6 of 6)"}));
    for (const QString& bundle : {here("Contacts.cardexo"), other("Contacts.cardexo")}) {
        SCOPED_TRACE(bundle.toStdString());
        EXPECT_EQ(userVersionOf(bundle), 1);
        EXPECT_EQ(treeOf(bundle + "/images").size(), 6); // the unnamed pictures stayed behind
        EXPECT_TRUE(allPicturesAreJpeg(bundle));
        EXPECT_EQ(textsOf(bundle), (QStringList{"d1", "d2", "d3", "m1", "m2", "m3"}));
    }
    EXPECT_EQ(digestsOf(here("Contacts.cardexo")), digestsOf(other("Contacts.cardexo")));
}

TEST_P(OldMergeTest, aStopDuringTheConversionLeavesBothSidesAsTheyWere)
{
    // Pictures large enough that converting them takes a while, so that the Stop sent at the
    // first step lands before the last.
    ASSERT_NO_FATAL_FAILURE(makeBoth(3000));
    view.onProgress = [this](const QString& title) {
        if (title.startsWith("Converting the pictures"))
            manager->abort();
    };
    startRun();
    ASSERT_TRUE(waitForEnd(60000));
    expectCleanEnd();
    EXPECT_TRUE(view.alerts.isEmpty()) << view.alerts.join("\n").toStdString();
    EXPECT_FALSE(conversionTitles().isEmpty());
    EXPECT_FALSE(
        conversionTitles().contains("progress Converting the pictures of “Contacts”… (6 of 6)"));
    EXPECT_EQ(digestsOf(here("Contacts.cardexo")), hereBefore);
    EXPECT_EQ(digestsOf(other("Contacts.cardexo")), otherBefore);
    EXPECT_EQ(entriesOf(FolderPaths::databasesPath()), QStringList{"Contacts.cardexo"});
    EXPECT_FALSE(QFileInfo::exists(FolderPaths::tempFolderPath()));
    EXPECT_TRUE(tempLeftovers(other(QString())).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sides, OldMergeTest,
                         ::testing::Values(OtherSide::CloudFolder, OtherSide::Phone),
                         [](const auto& info) {
                             return std::string(info.param == OtherSide::CloudFolder ? "cloudFolder"
                                                                                     : "phone");
                         });

// "Beta" is only in the cloud folder, in the old format: it is copied down as it is. (A copy
// down from the phone never opened the phone's files.)
class OldCopyDownTest : public OldBundleSyncTest {
protected:
    void makeBeta()
    {
        const QString beta = makeBundle(other(QString()), "Beta.cardexo", {"b1", "b2"}, true);
        ASSERT_NO_FATAL_FAILURE(makeOld(beta, 200));
        betaBefore = digestsOf(beta);
    }
    QMap<QString, QString> betaBefore;
};

TEST_P(OldCopyDownTest, theSourceIsOnlyReadUntilTheCopyIsProvenWhole)
{
    ASSERT_NO_FATAL_FAILURE(makeBeta());
    // The copy fails at its first step on this computer.
    FaultPoint::arm(1);
    ASSERT_NO_FATAL_FAILURE(sync());
    FaultPoint::disarm();
    EXPECT_FALSE(QFileInfo::exists(here("Beta.cardexo")));
    EXPECT_EQ(digestsOf(other("Beta.cardexo")), betaBefore);
}

TEST_P(OldCopyDownTest, theCopyArrivesAsItIsAndItsFirstOpenConvertsIt)
{
    ASSERT_NO_FATAL_FAILURE(makeBeta());
    ASSERT_NO_FATAL_FAILURE(sync());
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_TRUE(conversionTitles().isEmpty());
    const QString copy = here("Beta.cardexo");
    const QString source = other("Beta.cardexo");
    // The folder's pictures and version are as they were; only the date of the crossing is
    // new, the same on both sides.
    QMap<QString, QString> pictures;
    for (const auto& [path, digest] : betaBefore.asKeyValueRange())
        if (path.startsWith("images/"))
            pictures.insert(path.mid(7), digest);
    EXPECT_EQ(digestsOf(source + "/images"), pictures);
    EXPECT_EQ(userVersionOf(source), 0);
    EXPECT_EQ(userVersionOf(copy), 0);
    EXPECT_GT(syncDateAsItIs(copy), 0);
    EXPECT_EQ(syncDateAsItIs(copy), syncDateAsItIs(source));

    // The window's own open converts the copy, showing how far it is.
    QList<qsizetype> reports;
    const DatabaseDocument document(copy);
    ASSERT_TRUE(document.initialRead([&reports](qsizetype done, qsizetype) {
        reports << done;
        return true;
    })());
    EXPECT_EQ(reports, (QList<qsizetype>{0, 1, 2}));
    EXPECT_EQ(userVersionOf(copy), 1);
    EXPECT_TRUE(allPicturesAreJpeg(copy));
    EXPECT_EQ(textsOf(copy), (QStringList{"b1", "b2"}));
}

INSTANTIATE_TEST_SUITE_P(Sides, OldCopyDownTest, ::testing::Values(OtherSide::CloudFolder),
                         [](const auto& info) {
                             return std::string(info.param == OtherSide::CloudFolder ? "cloudFolder"
                                                                                     : "phone");
                         });

} // namespace

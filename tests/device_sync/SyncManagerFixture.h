#pragma once

// The fixture of the sync manager's run tests: the data folders, a manager with a recording
// view, and the real FTP servers a run is tried against.
#include "DBManager.h"
#include "DeviceTree.h"
#include "FaultPoint.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "ProftpdServer.h"
#include "RecordingSyncView.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "StoreFixture.h"
#include "SyncManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

namespace syncmanagertest {

const QString kLocalhost = QStringLiteral("127.0.0.1");

// Every file below `folder` with its bytes, by relative path.
inline QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), DeviceTree::readFile(path));
    }
    return files;
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

inline QString templatePath()
{
    return QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db");
}

// A bundle made from the empty template, holding one record per text (created at `created`,
// then 100 s apart) and, with `pictures`, a picture field whose value in each record is a
// picture.
inline QString makeBundle(const QString& folder, const QString& name, const QStringList& texts,
                          bool pictures = false, double created = 100)
{
    const QString path = folder + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path + "/images"));
    const QString file = path + "/database.db";
    EXPECT_TRUE(QFile::copy(templatePath(), file));
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DBManager db;
    EXPECT_TRUE(db.openDB(path));
    EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    const qint64 photo =
        pictures ? db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {})
                 : 0;
    for (const QString& text : texts) {
        QHash<qint64, QVariant> values{{1, text}};
        if (pictures)
            values.insert(photo, FieldValue::pictureValue(storetest::testPicture(
                                     12, 8, QColor::fromHsv(int(created) % 360, 200, 200))));
        EXPECT_GT(db.records().addRecordToDb(storetest::recordFor(db, values, created, created)),
                  0);
        created += 100;
    }
    return path;
}

inline QStringList textsOf(const QString& bundle)
{
    DBManager db;
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return {"<unreadable>"};
    QStringList texts;
    for (const RecordPtr& record : db.records().dbData())
        texts << record->value(qint64(1)).toString();
    texts.sort();
    return texts;
}

inline double syncDateOf(const QString& bundle)
{
    DBManager db;
    return db.openDB(bundle) ? db.datesAndIcon().getDates().at(2) : -2;
}

// Every entry name below `folder` holding "_temp".
inline QStringList tempLeftovers(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next().contains("_temp"))
            found << it.filePath();
    return found;
}

// Damages the database of the merged copy a run has just made durable, as a disk that lost a
// write would: its size stays, and SQLite's quick check fails. Set as the fault point's waypoint
// (on the run's thread); `damaged` counts the copies damaged.
inline std::function<void(const char*)> damageTheMergedCopy(int& damaged)
{
    return [&damaged](const char* moment) {
        if (std::string_view(moment) != "merged copy durable")
            return;
        const QDir temp(FolderPaths::tempFolderPath());
        for (const QString& name : temp.entryList({"*_merged"}, QDir::Dirs)) {
            QFile file(temp.filePath(name + "/database.db"));
            // Page 1 holds the schema past its 100-byte header.
            if (file.open(QIODevice::ReadWrite) && file.seek(100) &&
                file.write(QByteArray(400, '\xff')) == 400)
                ++damaged;
        }
    };
}

// The pictures of a bundle, one after the other.
inline QByteArray picturesOf(const QString& bundle)
{
    QByteArray bytes;
    for (const QByteArray& picture : treeOf(bundle + "/images"))
        bytes += picture;
    return bytes;
}

// The end-to-end case of either sync: "Alpha" only on this computer, "Beta" only on the other
// side, "Contacts" on both, each with pictures.
struct ThreeDatabases {
    QString other; // the other side's folder of bundles
    QMap<QString, QByteArray> betaPictures;
    QByteArray herePictures;

    void make(const QString& otherSide)
    {
        other = otherSide;
        makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a1", "a2"}, true);
        makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1"}, true);
        makeBundle(other, "Beta.cardexo", {"b1"}, true);
        makeBundle(other, "Contacts.cardexo", {"d1", "d2"}, true, 5000);
        betaPictures = treeOf(other + "/Beta.cardexo/images");
        herePictures = picturesOf(FolderPaths::databasesPath() + "/Contacts.cardexo");
        ASSERT_FALSE(betaPictures.isEmpty());
    }
    // The run went through with one review (never synced: every unpartnered record is offered)
    // and both sides hold the same three bundles, byte for byte, with one sync date; the merged
    // copy carries this computer's pictures byte for byte; no temporary copy is left.
    void expectSynced(const RecordingSyncView& view) const
    {
        EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
        EXPECT_EQ(view.reviews, 1);
        EXPECT_EQ(view.structureConflicts, 0);
        const QString here = FolderPaths::databasesPath() + "/";
        for (const QString name : {"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(treeOf(here + name), treeOf(other + "/" + name));
            EXPECT_GT(syncDateOf(here + name), 0);
            EXPECT_EQ(syncDateOf(here + name), syncDateOf(other + "/" + name));
        }
        EXPECT_EQ(textsOf(here + "Contacts.cardexo"), (QStringList{"d1", "d2", "m1"}));
        EXPECT_EQ(textsOf(here + "Beta.cardexo"), QStringList{"b1"});
        EXPECT_EQ(treeOf(here + "Beta.cardexo/images"), betaPictures);
        EXPECT_TRUE(picturesOf(here + "Contacts.cardexo").contains(herePictures));
        EXPECT_FALSE(QFileInfo::exists(FolderPaths::tempFolderPath()));
        EXPECT_TRUE(tempLeftovers(other).isEmpty());
        EXPECT_TRUE(tempLeftovers(FolderPaths::databasesPath()).isEmpty());
    }
};

inline void makeDataFolders()
{
    for (const QString& folder :
         {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
        QDir().mkpath(folder);
}

class SyncManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDataFolders();
        Settings::instance().setValue(SettingsKey::TemplateBackup, 1);
        newRun();
    }

    // A new manager for the next run, as the front end makes one per command.
    void newRun()
    {
        endings = 0;
        view.alerts.clear();
        view.sheetsEnded = 0;
        view.abortDisabled = 0;
        manager = std::make_unique<SyncManager>(&view);
        manager->setFtpTimeouts({2000, 2000});
        manager->setEmptyTemplatePath(templatePath());
        QObject::connect(manager.get(), &SyncManager::ended, [this](bool reload) {
            ++endings;
            reloaded = reload;
        });
    }

    // Every database ticked in the sync table, and every record kept in the review.
    void tickEverything()
    {
        view.onSyncTable = [this](const QList<SyncListEntry>& entries) {
            QList<SyncListEntry> ticked = entries;
            for (SyncListEntry& entry : ticked)
                entry.checked = true;
            manager->syncTableAnswered(ticked);
        };
        view.onReview = [this](MergeReview&) { manager->reviewAnswered(true); };
    }

    bool waitForEnd(int timeoutMs = 15000)
    {
        return testsupport::waitUntil([this] { return endings > 0; }, timeoutMs);
    }

    void startPeer(std::unique_ptr<FtpPeer> made, bool layout = true)
    {
        peer = std::move(made);
        if (layout) {
            ASSERT_TRUE(DeviceTree::makeDeviceLayout(peer->root()));
        }
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
        Settings::instance().setValue(SettingsKey::SyncPassword, peer->password());
    }

    // The one backup folder of `folder`, which must hold exactly one.
    QString onlyBackup(const QString& folder)
    {
        const QStringList names = entriesOf(folder);
        EXPECT_EQ(names.size(), 1) << names.join(", ").toStdString();
        return names.isEmpty() ? QString() : folder + "/" + names.first();
    }

    void expectCleanEnd()
    {
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(view.sheetsEnded, 1);
        EXPECT_FALSE(manager->isActive());
        EXPECT_TRUE(manager->gateAvailable());
    }

    RecordingSyncView view;
    std::unique_ptr<SyncManager> manager;
    std::unique_ptr<FtpPeer> peer;
    int endings = 0;
    bool reloaded = false;
};

struct PeerKind {
    const char* name;
    std::function<bool()> installed;
    std::function<std::unique_ptr<FtpPeer>()> make;
};

inline void PrintTo(const PeerKind& kind, std::ostream* os)
{
    *os << kind.name;
}

inline const PeerKind kPeers[] = {
    {"companionLike", [] { return true; }, [] { return std::make_unique<FtpTestServer>(); }},
    {"proftpd", &ProftpdServer::installed,
     [] { return std::make_unique<ProftpdServer>(SyncManager::ftpUser()); }},
};

} // namespace syncmanagertest

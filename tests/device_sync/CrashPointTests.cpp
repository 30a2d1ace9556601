// Runs with the device and the cloud folder cut short at every step in turn, on this computer's
// side after each file operation (the fault point ends the process there) and on the device's at
// each FTP command (the connection drops there), then run once more. At every point each
// database's last whole version is readable on at least one side; after the next run both sides
// hold it and nothing staged or set aside is left.
#include "BundleTransfer.h"
#include "Clock.h"
#include "CloudFolderController.h"
#include "CopyJournal.h"
#include "CopyProof.h"
#include "FaultPoint.h"
#include "FieldType.h"
#include "FileCopy.h"
#include "SyncManagerFixture.h"

#include <QCryptographicHash>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace syncmanagertest;

enum class RunKind {
    CopyUp,
    CopyDown,
    MergedSwap,
    DeviceBackup,
    DeviceRestore,
    CloudUp,
    CloudDown,
    CloudMerge,
    CloudMergeBackedUp // its backup of this computer's copies taken beside the merge
};
enum class CutAt { ThisComputer, Device };

struct CrashCase {
    std::string name;
    RunKind kind;
    CutAt cut;
    int shard = 0; // the points this case tries: every `shards`-th, from `shard`
    int shards = 1;
    // The cut run's merged copy is damaged once durable, so that it fails its check.
    bool damaged = false;
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each run kind cut on each side; the long sweeps over the device's commands in shards that
// run side by side.
std::vector<CrashCase> crashCases()
{
    struct Kind {
        const char* name;
        RunKind kind;
        bool device;
    };
    const Kind kinds[] = {{"copyUp", RunKind::CopyUp, true},
                          {"copyDown", RunKind::CopyDown, true},
                          {"mergedSwap", RunKind::MergedSwap, true},
                          {"deviceBackup", RunKind::DeviceBackup, true},
                          {"restore", RunKind::DeviceRestore, true},
                          {"cloudUp", RunKind::CloudUp, false},
                          {"cloudDown", RunKind::CloudDown, false},
                          {"cloudMerge", RunKind::CloudMerge, false},
                          {"cloudMergeBackedUp", RunKind::CloudMergeBackedUp, false}};
    std::vector<CrashCase> cases;
    for (const Kind& kind : kinds) {
        cases.push_back({std::string(kind.name) + "Here", kind.kind, CutAt::ThisComputer, 0, 1});
        if (!kind.device)
            continue;
        constexpr int shards = 4;
        for (int shard = 0; shard < shards; ++shard)
            cases.push_back({std::string(kind.name) + "Device" + std::to_string(shard + 1) + "of" +
                                 std::to_string(shards),
                             kind.kind, CutAt::Device, shard, shards});
    }
    cases.push_back(
        {"cloudMergeDamagedHere", RunKind::CloudMerge, CutAt::ThisComputer, 0, 1, true});
    return cases;
}

bool isCloud(RunKind kind)
{
    return kind == RunKind::CloudUp || kind == RunKind::CloudDown || kind == RunKind::CloudMerge ||
           kind == RunKind::CloudMergeBackedUp;
}

bool merges(RunKind kind)
{
    return kind == RunKind::MergedSwap || kind == RunKind::CloudMerge ||
           kind == RunKind::CloudMergeBackedUp;
}

// Every picture a record of `bundle` names is there and reads as a picture.
bool picturesWhole(const QString& bundle)
{
    DBManager db;
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return false;
    int pictures = 0;
    for (const RecordPtr& record : db.records().dbData()) {
        for (const FieldDefinition& field : db.structure().dbStructure()) {
            const qint64 image =
                field.type == FieldType::Image ? record->value(field.id).toLongLong() : 0;
            if (image <= 0)
                continue;
            if (QImage(db.imagePath(image)).isNull())
                return false;
            ++pictures;
        }
    }
    return pictures == db.records().dbData().size();
}

QStringList leftoversIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.contains("_temp") || name.contains("_old") || name.endsWith(".replaced") ||
            name.endsWith("_download"))
            found << path;
    }
    return found;
}

// Each file of a tree by path, size and digest: short enough to read in a failure.
QStringList describeTree(const QString& folder)
{
    QStringList lines;
    const QMap<QString, QByteArray> files = treeOf(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(it.key())
                     .arg(it.value().size())
                     .arg(QString::fromLatin1(
                         QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex()));
    return lines;
}

class CrashPointTest : public SyncManagerTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    void SetUp() override
    {
        SyncManagerTest::SetUp();
        Settings::instance().setValue(SettingsKey::Backup,
                                      GetParam().kind == RunKind::CloudMergeBackedUp ? 1 : 0);
        Settings::instance().setValue(SettingsKey::TemplateBackup, 0);
        tickEverything();
        view.onStructure = [this](const QList<StructureRow>&, const QList<StructureRow>&) {
            manager->structureAnswered(StructureChoice::KeepThisComputer);
        };
        // A clock that moves on at every reading: each backup gets a name of its own.
        Clock::setOverride([tick = 1.7e9]() mutable { return tick += 1; });
        view.onRestoreView = [this](const SyncView::RestoreView& shown) {
            if (!shown.backups.isEmpty())
                manager->restore(0, false);
        };
        if (isCloud(GetParam().kind)) {
            Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
        } else {
            server = new FtpTestServer();
            ASSERT_NO_FATAL_FAILURE(startPeer(std::unique_ptr<FtpPeer>(server), false));
        }
    }
    void TearDown() override
    {
        FaultPoint::setWaypoint({});
        FaultPoint::disarm();
        Clock::setOverride(nullptr);
        Settings::instance().remove(SettingsKey::CloudDriveFolder);
    }

    QString other() const
    {
        return isCloud(GetParam().kind) ? drive.path() + "/Documents/Sync" : peer->root();
    }
    QString here(const QString& name) const { return FolderPaths::databasesPath() + "/" + name; }
    QString there(const QString& name) const { return other() + "/" + name; }
    QString backup() const { return FolderPaths::deviceBackupsPath() + "/100"; }

    // Both sides as the run kind starts from, everything else empty.
    void lay()
    {
        for (const QString& folder : {FolderPaths::CardexoPath(), other()})
            QDir(folder).removeRecursively();
        makeDataFolders();
        QDir().mkpath(other());
        switch (GetParam().kind) {
        case RunKind::CopyUp:
        case RunKind::CloudUp:
            makeBundle(FolderPaths::databasesPath(), "Alpha.cardexo", {"a1", "a2"}, true);
            expected = {{"Alpha.cardexo", {"a1", "a2"}}};
            break;
        case RunKind::CopyDown:
        case RunKind::CloudDown:
            makeBundle(other(), "Beta.cardexo", {"b1"}, true);
            expected = {{"Beta.cardexo", {"b1"}}};
            break;
        case RunKind::MergedSwap:
        case RunKind::CloudMerge:
        case RunKind::CloudMergeBackedUp:
            makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1"}, true);
            makeBundle(other(), "Contacts.cardexo", {"d1"}, true, 5000);
            expected = {{"Contacts.cardexo", {"d1", "m1"}}};
            older = {{"Contacts.cardexo", {"d1"}}};
            picturesBefore = treeOf(here("Contacts.cardexo") + "/images");
            break;
        case RunKind::DeviceBackup:
            makeBundle(other(), "Beta.cardexo", {"b1"}, true);
            makeBundle(other(), "Gamma.cardexo", {"g1", "g2"}, true);
            expected = {{"Beta.cardexo", {"b1"}}, {"Gamma.cardexo", {"g1", "g2"}}};
            break;
        case RunKind::DeviceRestore:
            makeBundle(other(), "Beta.cardexo", {"old"}, true);
            makeBundle(other(), "Gone.cardexo", {"gone"}, true);
            makeBundle(backup(), "Beta.cardexo", {"b1"}, true);
            makeBundle(backup(), "Gamma.cardexo", {"g1"}, true);
            expected = {{"Beta.cardexo", {"b1"}}, {"Gamma.cardexo", {"g1"}}};
            older = {{"Beta.cardexo", {"old"}}, {"Gone.cardexo", {"gone"}}};
            break;
        }
    }

    // What the program does when it starts again: it settles what its records say was under
    // way on this computer before the library lists its databases.
    // A dropped connection leaves the program running.
    static QStringList databasesListed(bool restarted)
    {
        if (restarted)
            BundleTransfer::settleThisComputer(CopyJournal());
        return entriesOf(FolderPaths::databasesPath()).filter(QRegularExpression("\\.cardexo$"));
    }

    // The cut run: with a merged copy that fails its check, for a damaged case.
    void runCut()
    {
        if (GetParam().damaged)
            FaultPoint::setWaypoint(damageTheMergedCopy(damagedCopies));
        runOnce();
        FaultPoint::setWaypoint({});
    }

    void runOnce(bool restarted = false)
    {
        const QStringList databases = databasesListed(restarted);
        newRun();
        const int port = peer ? peer->port() : 0;
        switch (GetParam().kind) {
        case RunKind::CopyUp:
        case RunKind::CopyDown:
        case RunKind::MergedSwap:
            manager->startSync(kLocalhost, port, databases);
            break;
        case RunKind::CloudUp:
        case RunKind::CloudDown:
        case RunKind::CloudMerge:
        case RunKind::CloudMergeBackedUp:
            manager->syncWithCloudFolder(databases);
            break;
        case RunKind::DeviceBackup:
            manager->startBackup(kLocalhost, port, {});
            break;
        case RunKind::DeviceRestore:
            manager->manageBackups(BackupLocation::Device, kLocalhost, false, port);
            break;
        }
        ASSERT_TRUE(waitForEnd(30000));
    }

    bool readable(const QString& bundle, const QStringList& texts) const
    {
        return QFileInfo::exists(bundle + "/database.db") && textsOf(bundle) == texts;
    }

    // Right after the cut: each database's last whole version (or the one before it, where the
    // run was replacing it) is readable on one side at least.
    void expectAWholeCopySomewhere(const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString name = it.key();
            QStringList places{here(name), there(name)};
            if (GetParam().kind == RunKind::DeviceRestore)
                places << backup() + "/" + name;
            if (GetParam().kind == RunKind::DeviceBackup)
                for (const QString& b : entriesOf(FolderPaths::deviceBackupsPath()))
                    places << FolderPaths::deviceBackupsPath() + "/" + b + "/" + name;
            const bool found = std::any_of(places.cbegin(), places.cend(), [&](const QString& p) {
                return readable(p, it.value()) ||
                       (older.contains(name) && readable(p, older.value(name)));
            });
            EXPECT_TRUE(found) << name.toStdString() << " has no whole copy";
        }
    }

    // A merge cut short anywhere: this computer's copy stays whole with its own records and
    // pictures, byte for byte, until the merged copy takes its place, and from then on is the
    // merged copy, whole.
    void expectLiveUntouchedOrMerged(const QString& where)
    {
        if (!merges(GetParam().kind))
            return;
        SCOPED_TRACE(where.toStdString());
        const QString live = here("Contacts.cardexo");
        EXPECT_TRUE(CopyProof::isSound(live));
        const QStringList texts = textsOf(live);
        if (texts == QStringList{"m1"}) {
            ++untouchedCuts;
            EXPECT_EQ(treeOf(live + "/images"), picturesBefore);
            return;
        }
        ++mergedCuts;
        EXPECT_EQ(texts, expected.value("Contacts.cardexo"));
        EXPECT_TRUE(picturesWhole(live));
    }

    // Each copy under a database's own name in `folder` passes the quick check and holds one
    // of its versions; after a damaged run, one it held before the run.
    void expectOnlyWholeCopiesNamed(const QString& folder, const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString bundle = folder + "/" + it.key();
            if (!QFileInfo::exists(bundle))
                continue;
            EXPECT_TRUE(CopyProof::isSound(bundle)) << bundle.toStdString();
            QList<QStringList> versions{older.value(it.key())};
            if (merges(GetParam().kind))
                versions << QStringList{"m1"};
            if (!GetParam().damaged)
                versions << it.value();
            EXPECT_TRUE(versions.contains(textsOf(bundle)))
                << bundle.toStdString() << ": " << textsOf(bundle).join(",").toStdString();
        }
    }

    // Right after the cut, another computer reading the cloud folder (on a copy of it) and
    // this computer starting again: neither takes a staged copy that is not whole.
    void expectRecoveriesTakeOnlyWholeCopies(const QString& where)
    {
        if (!isCloud(GetParam().kind))
            return;
        QTemporaryDir elsewhere;
        const QString folder = elsewhere.filePath("Sync");
        ASSERT_TRUE(FileCopy::copyTree(other(), folder));
        CloudFolderController::instance().recoverInterruptedCopies(folder);
        expectOnlyWholeCopiesNamed(folder, where + " another computer");
        if (GetParam().cut != CutAt::ThisComputer)
            return;
        BundleTransfer::settleThisComputer(CopyJournal());
        expectOnlyWholeCopiesNamed(other(), where + " restarted");
        expectOnlyWholeCopiesNamed(FolderPaths::databasesPath(), where + " restarted");
    }

    // After the next run, uncut: the run's outcome on both sides and nothing left over.
    void expectFinished(const QString& where)
    {
        SCOPED_TRACE(where.toStdString());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString name = it.key();
            switch (GetParam().kind) {
            case RunKind::DeviceBackup:
                ASSERT_FALSE(entriesOf(FolderPaths::deviceBackupsPath()).isEmpty());
                for (const QString& b : entriesOf(FolderPaths::deviceBackupsPath())) {
                    EXPECT_TRUE(readable(FolderPaths::deviceBackupsPath() + "/" + b + "/" + name,
                                         it.value()))
                        << b.toStdString() << "/" << name.toStdString();
                }
                EXPECT_TRUE(readable(there(name), it.value()));
                break;
            case RunKind::DeviceRestore:
                EXPECT_TRUE(readable(there(name), it.value())) << name.toStdString();
                break;
            default:
                EXPECT_TRUE(readable(here(name), it.value())) << name.toStdString();
                EXPECT_TRUE(readable(there(name), it.value())) << name.toStdString();
                EXPECT_EQ(describeTree(here(name)), describeTree(there(name)))
                    << name.toStdString() << "; " << view.alerts.join(" | ").toStdString();
            }
        }
        if (GetParam().kind == RunKind::DeviceRestore) {
            EXPECT_EQ(entriesOf(other()), (QStringList{"Beta.cardexo", "Gamma.cardexo"}));
        }
        // Each backup that stands holds this computer's copy as it was before or after a merge.
        if (GetParam().kind == RunKind::CloudMergeBackedUp) {
            const QString backups = FolderPaths::thisComputerBackupsPath();
            EXPECT_FALSE(entriesOf(backups).isEmpty());
            for (const QString& b : entriesOf(backups)) {
                const QString copy = backups + "/" + b + "/Contacts.cardexo";
                EXPECT_TRUE(readable(copy, {"m1"}) ||
                            readable(copy, expected.value("Contacts.cardexo")))
                    << b.toStdString();
            }
        }
        for (const QString& folder : {FolderPaths::CardexoPath(), other()}) {
            EXPECT_TRUE(leftoversIn(folder).isEmpty())
                << leftoversIn(folder).join(", ").toStdString();
        }
        EXPECT_TRUE(CopyJournal().pending().isEmpty());
    }

    // The cut run, then the next one.
    void cutAndRunAgain(const QString& where)
    {
        ASSERT_NO_FATAL_FAILURE(runCut());
        FaultPoint::disarm();
        expectAWholeCopySomewhere(where + " cut");
        expectLiveUntouchedOrMerged(where + " cut");
        ASSERT_NO_FATAL_FAILURE(expectRecoveriesTakeOnlyWholeCopies(where + " cut"));
        view.alerts.clear();
        ASSERT_NO_FATAL_FAILURE(runOnce(GetParam().cut == CutAt::ThisComputer));
        expectFinished(where + " next run");
    }

    QTemporaryDir drive;
    FtpTestServer* server = nullptr; // owned by `peer`
    QMap<QString, QStringList> expected;
    QMap<QString, QStringList> older;
    QMap<QString, QByteArray> picturesBefore;
    int untouchedCuts = 0;
    int mergedCuts = 0;
    int damagedCopies = 0;
};

} // namespace

TEST_P(CrashPointTest, everyInterruptionLeavesAWholeCopyAndTheNextRunFinishes)
{
    // A run without a cut counts the steps.
    ASSERT_NO_FATAL_FAILURE(lay());
    int points = 0;
    if (GetParam().cut == CutAt::ThisComputer) {
        FaultPoint::arm(0);
        ASSERT_NO_FATAL_FAILURE(runCut());
        points = FaultPoint::steps();
        FaultPoint::disarm();
        if (GetParam().damaged) {
            // Nothing was replaced; the next run merges.
            ASSERT_EQ(damagedCopies, 1);
            expectLiveUntouchedOrMerged("damaged");
            expectOnlyWholeCopiesNamed(other(), "damaged");
            EXPECT_TRUE(leftoversIn(other()).isEmpty());
            ASSERT_NO_FATAL_FAILURE(runOnce());
        }
    } else {
        server->clearCommands();
        ASSERT_NO_FATAL_FAILURE(runOnce());
        points = int(server->commands().size());
    }
    ASSERT_NO_FATAL_FAILURE(expectFinished("uncut"));
    ASSERT_GT(points, 3);
    std::printf("[ points   ] %s: %d\n", GetParam().name.c_str(), points);

    for (int cut = 1 + GetParam().shard; cut <= points; cut += GetParam().shards) {
        const QString where = QStringLiteral("point %1 of %2").arg(cut).arg(points);
        ASSERT_NO_FATAL_FAILURE(lay());
        if (GetParam().cut == CutAt::ThisComputer)
            FaultPoint::arm(cut);
        else
            server->faultAt(cut, QStringLiteral("cut"));
        ASSERT_NO_FATAL_FAILURE(cutAndRunAgain(where));
        if (HasFailure())
            break;
    }
    // Cut on this computer, a merge meets points before its swap and after it.
    if (merges(GetParam().kind) && GetParam().cut == CutAt::ThisComputer) {
        EXPECT_GT(untouchedCuts, 0);
        if (GetParam().damaged)
            EXPECT_EQ(mergedCuts, 0);
        else
            EXPECT_GT(mergedCuts, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachRunKind, CrashPointTest, ::testing::ValuesIn(crashCases()),
                         [](const auto& info) { return info.param.name; });

namespace {

// What the issue saw: the device kept a cut-off "database.db" under the real name and the whole
// copy aside. With or without this computer's record of the swap, the copy aside comes back.
class CutSwapLeftoverTest : public SyncManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CutSwapLeftoverTest, aTruncatedDatabaseUnderTheRealNameNeverReplacesTheWholeCopy)
{
    ASSERT_NO_FATAL_FAILURE(startPeer(std::make_unique<FtpTestServer>(), false));
    Settings::instance().setValue(SettingsKey::Backup, 0);
    tickEverything();
    view.onStructure = [this](const QList<StructureRow>&, const QList<StructureRow>&) {
        manager->structureAnswered(StructureChoice::KeepThisComputer);
    };
    const QString device = peer->root() + "/Contacts.cardexo";
    makeBundle(FolderPaths::databasesPath(), "Contacts.cardexo", {"m1"}, true);
    makeBundle(peer->root(), "Contacts.cardexo_temp", {"d1"}, true, 5000);
    makeBundle(peer->root(), "Contacts.cardexo", {"m1"}, true);
    QFile::resize(device + "/database.db", QFileInfo(device + "/database.db").size() / 2);
    if (GetParam()) {
        CopyRecord record;
        record.kind = CopyKind::DeviceMergedSwap;
        record.place = CopyPlace::Device;
        record.to = "/Contacts.cardexo";
        record.aside = "/Contacts.cardexo_temp";
        record.files = CopyProof::filesOf(FolderPaths::databasesPath() + "/Contacts.cardexo");
        ASSERT_TRUE(CopyJournal().begin(record));
        CopyJournal().release(record.id);
    }
    manager->startSync(kLocalhost, peer->port(), {"Contacts.cardexo"});
    ASSERT_TRUE(waitForEnd(30000));
    EXPECT_EQ(view.alerts, QStringList{"success Sync successful."});
    EXPECT_EQ(textsOf(device), (QStringList{"d1", "m1"}));
    EXPECT_EQ(entriesOf(peer->root()), (QStringList{"Contacts.cardexo"}));
    EXPECT_TRUE(CopyJournal().pending().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Record, CutSwapLeftoverTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "recorded" : "unrecorded"; });

} // namespace

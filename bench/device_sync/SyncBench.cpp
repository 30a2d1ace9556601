// A two-sided sync of one database of RECORDS records (default 10,000; a twentieth changed on
// each side, 200 with a picture) against the local companion-like test FTP server: the whole
// run, and the merge step alone beside its reference, opening and reading both copies (openDB +
// loadDbData) and writing the merged records into a new bundle with the store's bulk add. Each
// figure is the best of a few runs; the merge must stay within 2× of the reference. Every merge
// decides from what both copies held when they last met (every record as it was before either
// side changed it), as a sync after the first does. Beside each whole sync: the time it spent on
// that base (read, collected from the merged copy, written as far as the sync waited for it,
// the unchanged-copies check), wall and processor, and its share of the sync.
//   device_sync_merge_bench [RECORDS]
#include "BaseCosts.h"
#include "DBManager.h"
#include "DatabaseMerge.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncBase.h"
#include "SyncManager.h"
#include "SyncView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>

namespace {

int recordCount = 10000;
int changedPerSide = recordCount / 20;
constexpr int kPictures = 200;
constexpr int kRuns = 3;
constexpr double kSyncDate = 50000;

QString templatePath()
{
    return QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db");
}

// One copy of the database: every record made in the same order on both sides (so the IDs and
// creation times agree), the first 500 changed since the last sync on this computer, the next
// 500 on the device.
bool makeCopy(const QString& bundle, bool here)
{
    if (!QDir().mkpath(bundle + QStringLiteral("/images")) ||
        !QFile::copy(templatePath(), bundle + QStringLiteral("/database.db")))
        return false;
    QFile(bundle + QStringLiteral("/database.db"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DBManager db;
    if (!db.openDB(bundle) || !db.datesAndIcon().createGeneralInfoTable())
        return false;
    const qint64 photo =
        db.structure().addDbFieldLabel(QStringLiteral("Photo"), FieldType::Image, {});
    if (photo <= 0)
        return false;
    FieldDefinition mainField = db.structure().dbStructure().at(0);
    FieldDefinition photoField = db.structure().dbStructure().at(1);
    QList<RecordValues> records;
    records.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        const bool changedHere =
            here ? i < changedPerSide : i >= changedPerSide && i < 2 * changedPerSide;
        const double created = 1000 + i;
        const double modified = changedHere ? kSyncDate + 100 + i : 2000 + i;
        QVariant picture = 0;
        if (i % (recordCount / kPictures) == 0) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 180, 200));
            picture = FieldValue::pictureValue(image);
        }
        records.append({{mainField, changedHere ? QStringLiteral("changed %1").arg(i)
                                                : QStringLiteral("record %1").arg(i)},
                        {photoField, picture},
                        FieldValue::creationTime(created),
                        FieldValue::modificationTime(modified)});
    }
    if (!db.records().addRecordsToDb(records))
        return false;
    return db.datesAndIcon().setSyncDate(DatesAndIconStore::dateFromNumber(kSyncDate));
}

// What both copies held when they last met: every record before either side changed it.
SyncBase lastMeeting()
{
    SyncBase base;
    base.syncDate = kSyncDate;
    base.records.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i)
        base.records.append({RecordStore::storedTime(1000 + i), RecordStore::storedTime(2000 + i)});
    base.fields = {{1, QStringLiteral("Name"), 0}, {2, QStringLiteral("Photo"), 7}};
    return base;
}

struct AcceptAll : MergeResolver {
    StructureChoice chooseStructure(const QList<StructureRow>&, const QList<StructureRow>&,
                                    const QString&) override
    {
        return StructureChoice::KeepThisComputer;
    }
    bool reviewRecords(MergeReview&) override { return true; }
};

// Ticks every database and keeps every record, as a user pressing Sync and OK would.
class AnsweringView : public SyncView {
public:
    SyncManager* manager = nullptr;
    QStringList alerts;
    void showProgress(const QString&) override {}
    void enableAbortButton(bool) override {}
    void showRestoreView(const RestoreView&) override {}
    void showSyncTable(const QList<SyncListEntry>& entries) override
    {
        QList<SyncListEntry> ticked = entries;
        for (SyncListEntry& entry : ticked)
            entry.checked = true;
        manager->syncTableAnswered(ticked);
    }
    void showStructureConflict(const QList<StructureRow>&, const QList<StructureRow>&,
                               const QString&) override
    {
        manager->structureAnswered(StructureChoice::KeepThisComputer);
    }
    void showReviewConflict(MergeReview*) override { manager->reviewAnswered(true); }
    void showError(const QString& title, const QString& message) override
    {
        alerts << title + QStringLiteral(" / ") + message;
    }
    void showSuccess(const QString& message) override { alerts << message; }
    void showInfo(const QString& message) override { alerts << message; }
    void endSheet() override {}
};

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// This thread's processor seconds: steadier than the wall time on a busy machine.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time a sync spent on its base, by kind (BaseCosts::Kind).
using BaseShare = std::array<BaseCosts::Spent, BaseCosts::kKinds>;

// Prints `share` of a sync of `whole` seconds under `label`: wall seconds, and processor seconds
// in brackets.
void printBaseShare(const char* label, const BaseShare& share, double whole)
{
    BaseCosts::Spent sum;
    for (const BaseCosts::Spent& part : share) {
        sum.wall += part.wall;
        sum.processor += part.processor;
    }
    const auto of = [&share](BaseCosts::Kind kind) {
        const BaseCosts::Spent& part = share.at(size_t(kind));
        return std::pair{double(part.wall) / 1e9, double(part.processor) / 1e9};
    };
    const auto [read, readProcessor] = of(BaseCosts::Kind::Read);
    const auto [collected, collectedProcessor] = of(BaseCosts::Kind::Collect);
    const auto [written, writtenProcessor] = of(BaseCosts::Kind::Write);
    const auto [unchanged, unchangedProcessor] = of(BaseCosts::Kind::Unchanged);
    std::printf("  %s: base read %.4f (%.4f) s, collected %.4f (%.4f) s, written %.4f (%.4f) s, "
                "unchanged check %.4f (%.4f) s; together %.4f (%.4f) s, %.1f%% of the sync\n",
                label, read, readProcessor, collected, collectedProcessor, written,
                writtenProcessor, unchanged, unchangedProcessor, double(sum.wall) / 1e9,
                double(sum.processor) / 1e9, 100 * double(sum.wall) / 1e9 / whole);
}

// The reference: both copies opened and read, and the merged record list written in bulk.
double reference(const QString& here, const QString& other, const QString& target,
                 double* processor)
{
    QElapsedTimer timer;
    timer.start();
    const double started = threadSeconds();
    DBManager a;
    DBManager b;
    if (!a.openDB(here) || !a.records().loadDbData() || !b.openDB(other) ||
        !b.records().loadDbData())
        return -1;
    if (!QDir().mkpath(target + QStringLiteral("/images")) ||
        !QFile::copy(templatePath(), target + QStringLiteral("/database.db")))
        return -1;
    QFile(target + QStringLiteral("/database.db"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DBManager merged;
    if (!merged.openDB(target) || !merged.datesAndIcon().createGeneralInfoTable())
        return -1;
    const FieldDefinition mainField = merged.structure().dbStructure().at(0);
    QList<RecordValues> records;
    records.reserve(recordCount);
    const RecordList& left = a.records().dbData();
    const RecordList& right = b.records().dbData();
    for (qsizetype i = 0; i < left.size(); ++i) {
        const RecordPtr& record = i < right.size() && right.at(i)->value(qint64(-2)).toDouble() >
                                                          left.at(i)->value(qint64(-2)).toDouble()
                                      ? right.at(i)
                                      : left.at(i);
        records.append({{mainField, record->value(qint64(1))},
                        FieldValue::creationTime(record->value(qint64(-1)).toDouble()),
                        FieldValue::modificationTime(record->value(qint64(-2)).toDouble())});
    }
    if (!merged.records().addRecordsToDb(records))
        return -1;
    *processor = threadSeconds() - started;
    return seconds(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        recordCount = std::max(kPictures, std::atoi(argv[1]));
        changedPerSide = recordCount / 20;
    }
    for (const QString& folder :
         {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
        QDir().mkpath(folder);
    Settings::instance().setValue(SettingsKey::Backup, 0);

    QTemporaryDir work;
    const QString hereSeed = work.filePath(QStringLiteral("seed/mac/Contacts.cardexo"));
    const QString deviceSeed = work.filePath(QStringLiteral("seed/device/Contacts.cardexo"));
    if (!makeCopy(hereSeed, true) || !makeCopy(deviceSeed, false)) {
        std::fprintf(stderr, "cannot make the two copies\n");
        return 1;
    }
    const auto copyBundle = [](const QString& from, const QString& to) {
        QDir().mkpath(to + QStringLiteral("/images"));
        bool ok =
            QFile::copy(from + QStringLiteral("/database.db"), to + QStringLiteral("/database.db"));
        for (const QString& name : QDir(from + QStringLiteral("/images")).entryList(QDir::Files))
            ok = ok && QFile::copy(from + QStringLiteral("/images/") + name,
                                   to + QStringLiteral("/images/") + name);
        return ok;
    };

    double bestMerge = 1e9;
    double bestReference = 1e9;
    double bestMergeProcessor = 1e9;
    double bestReferenceProcessor = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        AcceptAll resolver;
        DatabaseMerge merge(resolver, templatePath());
        merge.setBase(lastMeeting());
        const QString target = work.filePath(QStringLiteral("merged%1").arg(run));
        QElapsedTimer timer;
        timer.start();
        const double started = threadSeconds();
        if (!merge.merge(hereSeed, deviceSeed, target)) {
            std::fprintf(stderr, "merge failed: %s\n", qPrintable(merge.errorText()));
            return 1;
        }
        bestMerge = std::min(bestMerge, seconds(timer));
        bestMergeProcessor = std::min(bestMergeProcessor, threadSeconds() - started);
        double refProcessor = 0;
        const double ref =
            reference(hereSeed, deviceSeed, work.filePath(QStringLiteral("reference%1").arg(run)),
                      &refProcessor);
        if (ref < 0) {
            std::fprintf(stderr, "reference failed\n");
            return 1;
        }
        bestReference = std::min(bestReference, ref);
        bestReferenceProcessor = std::min(bestReferenceProcessor, refProcessor);
    }

    // The best of kRuns timed syncs: `layOut` puts the other side's copy in place, `start`
    // begins the run; a negative result is a failure. `share` gets the best run's time spent on
    // the base.
    const auto bestSyncOf = [&](const QString& side, const std::function<bool()>& layOut,
                                const std::function<void(SyncManager&)>& start, BaseShare& share) {
        double best = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            const QString local =
                FolderPaths::databasesPath() + QStringLiteral("/Contacts.cardexo");
            QDir(local).removeRecursively();
            QDir(FolderPaths::syncBasesPath()).removeRecursively();
            if (!copyBundle(hereSeed, local) || !layOut() ||
                !lastMeeting().write(SyncBase::pathFor(side, QStringLiteral("Contacts.cardexo")))) {
                std::fprintf(stderr, "cannot lay out the run\n");
                return -1.0;
            }
            AnsweringView view;
            SyncManager manager(&view);
            view.manager = &manager;
            manager.setEmptyTemplatePath(templatePath());
            QEventLoop loop;
            QObject::connect(&manager, &SyncManager::ended, &loop, &QEventLoop::quit);
            BaseCosts::reset();
            QElapsedTimer timer;
            timer.start();
            start(manager);
            loop.exec();
            const double elapsed = seconds(timer);
            if (view.alerts != QStringList{QStringLiteral("Sync successful.")}) {
                std::fprintf(stderr, "sync failed: %s\n", qPrintable(view.alerts.join(", ")));
                return -1.0;
            }
            if (elapsed < best)
                for (int kind = 0; kind < BaseCosts::kKinds; ++kind)
                    share.at(size_t(kind)) = BaseCosts::spent(BaseCosts::Kind(kind));
            best = std::min(best, elapsed);
        }
        return best;
    };

    BaseShare ftpShare{};
    BaseShare cloudShare{};
    std::unique_ptr<FtpTestServer> server;
    const double bestSync = bestSyncOf(
        QStringLiteral("Device 127.0.0.1"),
        [&] {
            server = std::make_unique<FtpTestServer>();
            if (!server->start())
                return false;
            Settings::instance().setValue(SettingsKey::SyncPassword, server->password());
            return copyBundle(deviceSeed, server->root() + QStringLiteral("/Contacts.cardexo"));
        },
        [&](SyncManager& manager) {
            manager.startSync(QStringLiteral("127.0.0.1"), server->port(),
                              {QStringLiteral("Contacts.cardexo")});
        },
        ftpShare);
    QTemporaryDir drive;
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
    const QString syncFolder = drive.filePath(QStringLiteral("Documents/Sync"));
    const double bestCloudSync = bestSyncOf(
        QStringLiteral("CloudFolder"),
        [&] {
            QDir(syncFolder).removeRecursively();
            return copyBundle(deviceSeed, syncFolder + QStringLiteral("/Contacts.cardexo"));
        },
        [](SyncManager& manager) {
            manager.syncWithCloudFolder({QStringLiteral("Contacts.cardexo")});
        },
        cloudShare);
    if (bestSync < 0 || bestCloudSync < 0)
        return 1;

    std::printf("two-sided sync of %d records (%d changed on each side, %d pictures)\n",
                recordCount, changedPerSide, kPictures);
    std::printf("  whole sync over FTP        %8.3f s\n", bestSync);
    std::printf("  whole sync with the cloud-drive sync folder %8.3f s\n", bestCloudSync);
    printBaseShare("of the FTP sync", ftpShare, bestSync);
    printBaseShare("of the cloud-folder sync", cloudShare, bestCloudSync);
    std::printf("  merge step alone           %8.3f s\n", bestMerge);
    std::printf("  reference (open, read both, bulk write) %8.3f s\n", bestReference);
    std::printf("  merge / reference          %8.2f (goal: at most 2)\n",
                bestMerge / bestReference);
    std::printf("  processor time: merge %.3f s, reference %.3f s, ratio %.2f\n",
                bestMergeProcessor, bestReferenceProcessor,
                bestMergeProcessor / bestReferenceProcessor);
    return bestMerge <= 2 * bestReference ? 0 : 2;
}

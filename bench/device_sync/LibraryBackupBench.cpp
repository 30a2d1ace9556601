// One backup on this computer of a library of about 1 GiB, as a person starts it: a few large
// databases with many pictures and some small ones, sound SQLite files, and templates. `prepare`
// fills the data folder of a throwaway home once; each `run` reads the library through (so every
// run meets the same warm page cache), times one whole backup, checks it holds the library and
// removes it; it prints the time and the processor time the backup took.
// run_library_backup_beside.sh runs two builds in turns on one prepared library.
#include "BenchFiles.h"
#include "DBManager.h"
#include "FieldType.h"
#include "QuietBackupView.h"
#include "SyncManager.h"

#include "FolderPaths.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

using BenchFiles::writeFile;

namespace {

struct BundleShape {
    const char* name;
    int records;
    int pictures;
    int pictureKiB; // the mean; sizes vary from half to one and a half of it
};

// About 1 GiB in all: three large bundles hold most of it.
constexpr BundleShape kShapes[] = {
    {"Photos", 60000, 1600, 320}, {"Collection", 40000, 900, 280}, {"Recipes", 30000, 600, 240},
    {"Contacts", 8000, 120, 90},  {"Wines", 5000, 80, 150},        {"Books", 12000, 60, 120},
    {"Garden", 2000, 40, 200},    {"Tasks", 3000, 0, 0},           {"Expenses", 20000, 0, 0},
    {"Notes", 1500, 10, 60},
};

bool makeDatabase(const QString& bundle, const BundleShape& shape)
{
    if (!QDir().mkpath(bundle + QStringLiteral("/images")) ||
        !QFile::copy(QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db"),
                     bundle + QStringLiteral("/database.db")))
        return false;
    QFile(bundle + QStringLiteral("/database.db"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    DBManager db;
    if (!db.openDB(bundle))
        return false;
    if (!db.datesAndIcon().createGeneralInfoTable() ||
        db.structure().addDbFieldLabel(QStringLiteral("Notes"), FieldType::LargeText, {}) <= 0)
        return false;
    const FieldDefinition title = db.structure().dbStructure().at(0);
    const FieldDefinition notes = db.structure().dbStructure().at(1);
    QList<RecordValues> records;
    records.reserve(shape.records);
    for (int i = 0; i < shape.records; ++i)
        records.append(
            {{title, QStringLiteral("%1 %2").arg(QLatin1String(shape.name)).arg(i)},
             {notes, QStringLiteral("line %1 of a longer note. ").arg(i).repeated(8 + i % 17)},
             FieldValue::creationTime(1000 + i),
             FieldValue::modificationTime(2000 + i)});
    return db.records().addRecordsToDb(records);
}

bool prepare()
{
    for (const QString& folder :
         {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
        QDir().mkpath(folder);
    int seed = 0;
    for (const BundleShape& shape : kShapes) {
        const QString bundle = FolderPaths::databasesPath() + QLatin1Char('/') +
                               QLatin1String(shape.name) + QStringLiteral(".cardexo");
        if (!makeDatabase(bundle, shape))
            return false;
        for (int p = 0; p < shape.pictures; ++p) {
            const qint64 size = qint64(shape.pictureKiB) * 1024 * (50 + (p * 37) % 101) / 100;
            if (!writeFile(bundle + QStringLiteral("/images/%1").arg(p + 1), size, ++seed))
                return false;
        }
    }
    for (int t = 0; t < 6; ++t)
        if (!writeFile(FolderPaths::modelsPath() +
                           QStringLiteral("/Model %1.cardexoTemplate").arg(t),
                       200 * 1024 * (t + 1), t))
            return false;
    return true;
}

qint64 treeSize(const QString& folder, int* files, bool readThrough)
{
    qint64 bytes = 0;
    *files = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        bytes += info.size();
        ++*files;
        QFile file(info.filePath());
        if (readThrough && file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
    }
    return bytes;
}

// Processor seconds of the whole process so far, every thread, user and system.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int run()
{
    Settings::instance().setValue(SettingsKey::TemplateBackup, 1);
    int files = 0;
    int models = 0;
    const qint64 bytes = treeSize(FolderPaths::databasesPath(), &files, true) +
                         treeSize(FolderPaths::modelsPath(), &models, true);
    const QStringList names =
        QDir(FolderPaths::databasesPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QDir(FolderPaths::thisComputerBackupsPath()).removeRecursively();
    QDir().mkpath(FolderPaths::thisComputerBackupsPath());

    QuietBackupView view;
    SyncManager manager(&view);
    QEventLoop loop;
    QObject::connect(&manager, &SyncManager::ended, &loop, &QEventLoop::quit);
    const double processorBefore = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    manager.startBackup(QString(), 0, names);
    if (manager.isActive())
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double processor = processorSeconds() - processorBefore;
    if (!view.failure.isEmpty()) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(view.failure));
        return 1;
    }
    const QStringList made =
        QDir(FolderPaths::thisComputerBackupsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int copied = 0;
    const qint64 copiedBytes =
        made.size() == 1
            ? treeSize(FolderPaths::thisComputerBackupsPath() + QLatin1Char('/') + made.first(),
                       &copied, false)
            : 0;
    QDir(FolderPaths::thisComputerBackupsPath()).removeRecursively();
    if (copiedBytes != bytes || copied != files + models) {
        std::fprintf(stderr, "the backup holds %d files, %lld bytes, not %d, %lld\n", copied,
                     qint64(copiedBytes), files + models, qint64(bytes));
        return 1;
    }
    // The flush to disk waits for every other writer of the file system too; the processor
    // seconds are what the backup itself does.
    std::printf("backup of %d bundles, %d files, %.0f MiB: %.3f s, processor %.3f s\n",
                int(names.size()), files + models, bytes / 1048576.0, seconds, processor);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariable("XDG_DATA_HOME").startsWith(QStringLiteral("/tmp/"))) {
        std::fprintf(stderr, "run through run_library_backup_beside.sh: it needs a throwaway "
                             "home\n");
        return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "prepare") == 0)
        return prepare() ? 0 : 1;
    if (argc > 1 && std::strcmp(argv[1], "run") == 0)
        return run();
    std::fprintf(stderr, "usage: device_sync_library_backup_bench prepare|run\n");
    return 2;
}

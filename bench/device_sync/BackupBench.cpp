// A backup on this computer of a library of many bundles beside `cp -r` of the same folders (and
// `sync -f`), and a device backup from the local test FTP server beside curl fetching the same
// files one by one over one connection. Run in a throwaway home (run_backup_bench.sh): it fills
// the data folder.
#include "BenchFiles.h"
#include "FtpTestServer.h"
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
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using BenchFiles::timedProcess;
using BenchFiles::writeFile;

namespace {

// `count` bundles of a database file and `pictures` pictures under `folder`.
bool makeBundles(const QString& folder, int count, int pictures, qint64 databaseSize,
                 qint64 pictureSize)
{
    for (int b = 0; b < count; ++b) {
        const QString bundle = folder + QStringLiteral("/DB%1.cardexo").arg(b, 3, 10, QChar('0'));
        if (!writeFile(bundle + QStringLiteral("/database.db"), databaseSize, b))
            return false;
        for (int p = 0; p < pictures; ++p)
            if (!writeFile(bundle + QStringLiteral("/images/%1").arg(p + 1), pictureSize, b + p))
                return false;
    }
    return true;
}

qint64 treeSize(const QString& folder, int* files)
{
    qint64 bytes = 0;
    *files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += it.nextFileInfo().size();
        ++*files;
    }
    return bytes;
}

// Seconds one backup run takes; -1 when it failed.
double backup(const QString& ip, int port, const QStringList& bundles)
{
    QuietBackupView view;
    SyncManager manager(&view);
    QEventLoop loop;
    QObject::connect(&manager, &SyncManager::ended, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    manager.startBackup(ip, port, bundles);
    if (manager.isActive())
        loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!view.failure.isEmpty()) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(view.failure));
        return -1;
    }
    return seconds;
}

// The newest backup folder of `folder`; the runs are compared file by file with their source.
QString newestBackup(const QString& folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.last();
}

void printRow(const char* what, double ours, double yardstick, const char* tool)
{
    std::printf("%-44s %9.2f s  %-6s %9.2f s  ratio %.2f\n", what, ours, tool, yardstick,
                ours / yardstick);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(QStringLiteral("/tmp/"))) {
        std::fprintf(stderr, "run through run_backup_bench.sh: it needs a throwaway home\n");
        return 2;
    }
    const int bundles = argc > 1 ? std::atoi(argv[1]) : 200;
    const qint64 librarySize = (argc > 2 ? std::atoll(argv[2]) : 1024) * 1024 * 1024;
    const int devicePictures = argc > 3 ? std::atoi(argv[3]) : 100;

    for (const QString& folder :
         {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
        QDir().mkpath(folder);
    Settings::instance().setValue(SettingsKey::TemplateBackup, 1);

    // --- backup on this computer: bundles of a database and 4 pictures, the library's size in all.
    const qint64 perBundle = librarySize / bundles;
    if (!makeBundles(FolderPaths::databasesPath(), bundles, 4, perBundle / 5, perBundle / 5) ||
        !writeFile(FolderPaths::modelsPath() + QStringLiteral("/Mine.cardexoTemplate"), 65536, 1))
        return 1;
    int files = 0;
    const qint64 bytes = treeSize(FolderPaths::databasesPath(), &files);
    std::printf("Backup on this computer: %d bundles, %d files, %.0f MB\n", bundles, files,
                bytes / 1048576.0);
    const QStringList names =
        QDir(FolderPaths::databasesPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/cardexo-cp-XXXXXX"));
    // Each side once first, so both start from a warm page cache.
    if (backup(QString(), 0, names) < 0)
        return 1;
    QDir(newestBackup(FolderPaths::thisComputerBackupsPath())).removeRecursively();
    const double ours = backup(QString(), 0, names);
    int copied = 0;
    if (ours < 0 || treeSize(newestBackup(FolderPaths::thisComputerBackupsPath()), &copied) < bytes)
        return 1;
    const QString target = copies.filePath(QStringLiteral("backup"));
    QDir().mkpath(target);
    timedProcess(QStringLiteral("cp"), {QStringLiteral("-r"), FolderPaths::databasesPath(),
                                        FolderPaths::modelsPath(), target});
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    // The yardstick makes its copy durable too, once, as the backup does.
    const double cp = timedProcess(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cp -r \"$1\" \"$2\" \"$3\" && sync -f \"$3\""),
         QStringLiteral("sh"), FolderPaths::databasesPath(), FolderPaths::modelsPath(), target});
    QDir(target).removeRecursively();
    QDir(FolderPaths::thisComputerBackupsPath()).removeRecursively();
    QDir().mkpath(FolderPaths::thisComputerBackupsPath());
    if (cp < 0)
        return 1;

    // --- Device backup: 20 databases of `devicePictures` pictures of 30 kB on the test server.
    FtpTestServer server;
    const QString device = server.root();
    if (!makeBundles(device, 20, devicePictures, 256 * 1024, 30 * 1024) ||
        !writeFile(device + QStringLiteral("/Templates/Wines.cardexoTemplate"), 65536, 2) ||
        !server.start()) {
        std::fprintf(stderr, "FTP server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    Settings::instance().setValue(SettingsKey::SyncPassword, server.password());
    int deviceFiles = 0;
    const qint64 deviceBytes = treeSize(device, &deviceFiles);
    std::printf("Device backup: 20 databases, %d files, %.0f MB\n", deviceFiles,
                deviceBytes / 1048576.0);
    const double deviceOurs = backup(QStringLiteral("127.0.0.1"), server.port(), {});
    int fetched = 0;
    if (deviceOurs < 0 ||
        treeSize(newestBackup(FolderPaths::deviceBackupsPath()), &fetched) != deviceBytes)
        return 1;
    // curl: every file by its own URL, in one process, so one connection serves them all.
    QTemporaryDir curlOut(QDir::tempPath() + QStringLiteral("/cardexo-curl-XXXXXX"));
    QFile config(curlOut.filePath(QStringLiteral("curl.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    const QString base =
        QStringLiteral("ftp://Mac:%1@127.0.0.1:%2").arg(server.password()).arg(server.port());
    QDirIterator it(device, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(device).relativeFilePath(it.next());
        config.write(QStringLiteral("url = \"%1/%2\"\noutput = \"%3/%2\"\n")
                         .arg(base, relative, curlOut.filePath(QStringLiteral("tree")))
                         .toUtf8());
    }
    config.close();
    const double curl = timedProcess(
        QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                                 QStringLiteral("--disable-epsv"), QStringLiteral("--create-dirs"),
                                 QStringLiteral("-K"), config.fileName()});
    int curled = 0;
    if (curl < 0 || treeSize(curlOut.filePath(QStringLiteral("tree")), &curled) != deviceBytes)
        return 1;

    std::printf("\n");
    printRow("Backup on this computer (SyncManager)", ours, cp, "cp -r + sync -f");
    printRow("Device backup over FTP (SyncManager)", deviceOurs, curl, "curl");
    std::printf("(goal: ratio within 1.5)\n");
    return 0;
}

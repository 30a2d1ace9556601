#include "ProgramEntry.h"

#include "CommandLine.h"
#include "DropboxApiClient.h"
#include "DropboxStartup.h"
#include "FocusReturn.h"
#include "MainController.h"
#include "PreferencesWindow.h"
#include "ShellServices.h"
#include "SingleInstance.h"
#include "TestProbe.h"

#include "AfterFirstPaint.h"
#include "Alert.h"
#include "BundleTransfer.h"
#include "CopyJournal.h"
#include "DeferredIconStyle.h"
#include "FaultPoint.h"
#include "FileFailure.h"
#include "FolderPaths.h"
#include "Pictures.h"
#include "RestoreSwap.h"
#include "SecretStore.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemporaryCopies.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <cstdio>

bool ProgramEntry::createDataFolders()
{
    // Every copy and save writes in these folders: one that cannot be written is found now,
    // with its cause, rather than by the first save.
    const QStringList folders = FolderPaths::programFolders();
    return FolderPaths::makeProgramFolders() &&
           std::all_of(folders.cbegin(), folders.cend(), &FileFailure::canWriteIn);
}

void ProgramEntry::seedSettings()
{
    Settings& settings = Settings::instance();
    if (!settings.contains(SettingsKey::SUCheckAtStartup)) {
        settings.setValue(SettingsKey::SUCheckAtStartup, true);
        settings.sync();
    }
    if (!settings.contains(SettingsKey::Sorting))
        settings.setValue(SettingsKey::Sorting, 2);
    if (!settings.contains(SettingsKey::Backup)) {
        settings.setValue(SettingsKey::Backup, 1);
        settings.setValue(SettingsKey::SyncTemplatesWithDevice, 1);
    }
}

namespace {
// Files named on the command line, as absolute paths.
QStringList filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')))
            continue;
        files.append(QFileInfo(arg).absoluteFilePath());
    }
    return files;
}
} // namespace

int ProgramEntry::run(int argc, char** argv, ShellServices& services)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<CommandLine::Answer> answer = CommandLine::immediateAnswer(arguments)) {
        std::fputs(answer->text.toLocal8Bit().constData(),
                   answer->toStandardError ? stderr : stdout);
        return answer->exitStatus;
    }
    QApplication app(argc, argv);
    DeferredIconStyle::install();
    // Photos of today's cameras (8000 x 6000 and more) exceed Qt's default 128 MB limit.
    QImageReader::setAllocationLimit(kPictureAllocationLimitMB);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarsel"));
    QCoreApplication::setApplicationName(QStringLiteral("Cardexo"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList files = filesFromArguments(QCoreApplication::arguments());
    // A socket of another account is never used: this launch then opens its own window.
    QString foreignSocket;
    if (SingleInstance::forwardToRunningInstance(files, &foreignSocket))
        return 0;
    SingleInstance instance;
    if (foreignSocket.isEmpty() && !instance.listen(&foreignSocket) && foreignSocket.isEmpty())
        qWarning("Cannot listen for later launches on %s", qUtf8Printable(instance.socketPath()));
    if (!foreignSocket.isEmpty())
        qWarning("%s", qUtf8Printable(foreignSocket));
    TestProbe::startIfAsked();
    FocusReturn::install();

    FileFailure::clear();
    if (!createDataFolders()) {
        // Nothing can be kept without the data folder: the person is told where and why, and the
        // program ends before it reads or changes anything.
        Alert::run({QCoreApplication::translate("ProgramEntry", "Error"),
                    FileFailure::withCause(QCoreApplication::translate(
                        "ProgramEntry", "Cardexo cannot start: its data folder cannot be used.")),
                    {QCoreApplication::translate("ProgramEntry", "Quit")}});
        return kDataFolderUnusable;
    }
    FaultPoint::armFromEnvironment();
    // A restore or any other copy cut short is finished or undone from its record before
    // anything reads the folders: the library then finds no half copy.
    RestoreSwap::recover({FolderPaths::databasesPath(), FolderPaths::modelsPath()},
                         FolderPaths::thisComputerBackupsPath());
    BundleTransfer::settleThisComputer(CopyJournal());
    // Only after the restores: a restore cut short is proven against the download it came from.
    TemporaryCopies::removeLeftovers();
    TemporaryCopies::clearStagingFolder(FolderPaths::tempFolderPath());
    seedSettings();
    // The secret store answers over the session bus and may load its client library first: the
    // answer is only needed by a sync, and the window can paint meanwhile; a sync may start
    // while a reopened window reads its records, so it does not wait for them.
    AfterFirstPaint::run([] { SyncPassword::load(); }, AfterFirstPaint::Hold::Never);
    if (services.dropboxClient) {
        if (DropboxApiClient* client = services.dropboxClient())
            DropboxStartup::run(*client);
    }
    PreferencesWindow::setDropboxAccountLink(services.dropboxAccountLink);

    MainController controller(services);
    controller.buildInterface();
    QObject::connect(&instance, &SingleInstance::filesReceived, &controller,
                     &MainController::handleForwardedFiles);
    for (const QVariantMap& state : MainController::savedWindowStates())
        controller.applicationRestoreWindowWithState(state);
    for (const QString& file : files)
        controller.applicationOpenFile(file);
    controller.launchFinished();
    if (controller.terminateRequested())
        return 0;
    if (!foreignSocket.isEmpty())
        QTimer::singleShot(0, &controller, [&controller, foreignSocket] {
            Alert::warning(foreignSocket, controller.mainWindow());
        });
    const int status = app.exec();
    // Pictures still being read are of no use now, and the end waits for their readers.
    Pictures::stopDecodes();
    controller.programEnding();
    return status;
}

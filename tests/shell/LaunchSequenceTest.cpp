/*
 * Checks start-up in two parts. ProgramEntry creates the data folder tree and seeds default
 * settings on first run. LaunchSequence runs the launch steps against a Host interface.
 * RecordingHost logs each Host call as a short string, so whole sequences can be compared. Its
 * password gate answers at once and can run code while the gate is open. Requests to restore
 * windows or open files that arrive before the gate passes are only remembered, and are carried
 * out in order after the main window is shown. FreshMachine gives single tests a data folder and
 * settings as on first run.
 */
#include "LaunchSequence.h"
#include "ProgramEntry.h"

#include "FileFailure.h"
#include "FolderPaths.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Records what the launch asked for, in order.
class RecordingHost : public LaunchSequence::Host {
public:
    QStringList calls;
    // The value the gate reports. False makes the launch end at terminate.
    bool gateAnswer = true;
    LaunchSequence* sequence = nullptr;
    // Runs while the gate is open, as a window restoration or a file request would.
    std::function<void()> duringGate;

    void setCheckTimer(bool on) override { calls << QStringLiteral("setCheckTimer:%1").arg(on); }
    void observeAutoCheckForUpdates() override { calls << QStringLiteral("observeAutoCheck"); }
    void writeSettings() override { calls << QStringLiteral("writeSettings"); }
    // The gate completes synchronously, after duringGate has run, so requests made during it
    // arrive while the gate is still open.
    void handlePassword(const std::function<void(bool)>& completion) override
    {
        calls << QStringLiteral("gate");
        if (duringGate)
            duringGate();
        completion(gateAnswer);
    }
    void terminate() override { calls << QStringLiteral("terminate"); }
    void startServiceBrowser() override { calls << QStringLiteral("browse"); }
    void showMainWindow() override { calls << QStringLiteral("mainWindow"); }
    void openDBNameFromSavedState(const QString& name) override
    {
        calls << QStringLiteral("restore:") + name;
    }
    void observeShowImagesInListCol() override { calls << QStringLiteral("observeShowImages"); }
    void showTitleView() override { calls << QStringLiteral("titleView"); }
    void installKeyMonitor() override { calls << QStringLiteral("keyMonitor"); }
    bool openFileFromFileManager(const QString& path) override
    {
        calls << QStringLiteral("open:") + path;
        return true;
    }
};

// Builds a restore state with only the "n" key, the same short key DBWindowInfo uses for a
// window's name.
QVariantMap state(const QString& name)
{
    return {{QStringLiteral("n"), name}};
}

} // namespace

// A machine the program never ran on, for one test: no data folder, no seeded settings. The tests
// of one run share the home folder and the settings, so it is made so again when the test ends.
struct FreshMachine {
    FreshMachine() { forget(); }
    ~FreshMachine() { forget(); }
    // The path is also removed as a file, in case a test left a file where the folder goes.
    static void forget()
    {
        QDir(FolderPaths::CardexoPath()).removeRecursively();
        QFile::remove(FolderPaths::CardexoPath());
        for (const QString& key : {SettingsKey::SUCheckAtStartup, SettingsKey::Sorting,
                                   SettingsKey::Backup, SettingsKey::SyncTemplatesWithDevice})
            Settings::instance().remove(key);
    }
};

TEST(ProgramEntry, aFreshMachineGetsTheFolderTreeAndSeededSettings)
{
    const FreshMachine fresh;
    ASSERT_FALSE(QFileInfo::exists(FolderPaths::CardexoPath()));
    // All six folders must exist afterwards, nested ones included.
    ASSERT_TRUE(ProgramEntry::createDataFolders());
    for (const QString& path :
         {FolderPaths::CardexoPath(), FolderPaths::databasesPath(), FolderPaths::modelsPath(),
          FolderPaths::backupsPath(), FolderPaths::deviceBackupsPath(),
          FolderPaths::thisComputerBackupsPath()})
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();

    ProgramEntry::seedSettings();
    Settings& s = Settings::instance();
    EXPECT_TRUE(s.boolValue(QStringLiteral("SUCheckAtStartup")));
    // Seeded defaults: check at startup on, Sorting 2, Backup 1, STemplates 1. DropboxMigrated is
    // left unset so the cloud start-up still checks for migration.
    EXPECT_EQ(s.intValue(QStringLiteral("Sorting")), 2);
    EXPECT_EQ(s.intValue(QStringLiteral("Backup")), 1);
    EXPECT_EQ(s.intValue(QStringLiteral("STemplates")), 1);
    EXPECT_FALSE(s.contains(QStringLiteral("DropboxMigrated")));

    // A second start keeps what the user set.
    s.setValue(QStringLiteral("SUCheckAtStartup"), false);
    s.setValue(QStringLiteral("Sorting"), 0);
    s.setValue(QStringLiteral("Backup"), 0);
    s.setValue(QStringLiteral("STemplates"), 0);
    ASSERT_TRUE(ProgramEntry::createDataFolders());
    ProgramEntry::seedSettings();
    EXPECT_FALSE(s.boolValue(QStringLiteral("SUCheckAtStartup")));
    EXPECT_EQ(s.intValue(QStringLiteral("Sorting")), 0);
    EXPECT_EQ(s.intValue(QStringLiteral("Backup")), 0);
    EXPECT_EQ(s.intValue(QStringLiteral("STemplates")), 0);
}

TEST(ProgramEntry, backupPresentWithoutTemplatesDoesNotSeedTemplates)
{
    const FreshMachine fresh;
    // A Backup value already present means no STemplates is seeded, so templates are seeded only
    // along with Backup.
    Settings::instance().setValue(QStringLiteral("Backup"), 0);
    ProgramEntry::seedSettings();
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("STemplates")));
}

TEST(ProgramEntry, aFolderThatCannotBeMadeFailsTheStart)
{
    const FreshMachine fresh;
    QDir().mkpath(FolderPaths::CardexoPath());
    QFile blocker(FolderPaths::backupsPath());
    // A plain file at the backups path makes creating that folder fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where a folder must go
    blocker.close();
    FileFailure::clear();
    EXPECT_FALSE(ProgramEntry::createDataFolders());
    // The start's alert names the entry in the way.
    const std::optional<FileFailure> failure = FileFailure::take();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->folder, FolderPaths::backupsPath());
}

TEST(LaunchSequence, creationForgetsTheSkippedVersionAndKeepsTheWeeklyCheckChoice)
{
    const struct {
        QVariant stored;
        // Unset and true both give an on timer, and only a stored false turns it off. The unset
        // case depends on the key being absent when the test starts.
        bool timer;
    } cases[] = {{QVariant(), true}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        if (c.stored.isValid())
            Settings::instance().setValue(QStringLiteral("AutoCheckForUpdates"), c.stored);
        Settings::instance().setValue(QStringLiteral("SkipUpdateVersion"), QStringLiteral("2.0"));
        RecordingHost host;
        LaunchSequence launch(host);
        // Creating the sequence leaves the update-check choice exactly as stored, unset included,
        // but it always clears the skipped version.
        EXPECT_EQ(Settings::instance().value(QStringLiteral("AutoCheckForUpdates")), c.stored);
        EXPECT_EQ(Settings::instance().stringValue(QStringLiteral("SkipUpdateVersion")), QString());
        launch.launchFinished();
        EXPECT_TRUE(host.calls.contains(QStringLiteral("setCheckTimer:%1").arg(c.timer)))
            << host.calls.join(' ').toStdString();
    }
}

TEST(LaunchSequence, restoredWindowsReopenAfterTheGateAndBeforeThePendingFile)
{
    RecordingHost host;
    LaunchSequence launch(host);
    launch.applicationRestoreWindowWithState(state(QStringLiteral("Books")));
    // Before launchFinished, opening a file returns true even though nothing has been opened yet.
    EXPECT_TRUE(launch.applicationOpenFile(QStringLiteral("/tmp/first.csv")));
    launch.applicationRestoreWindowWithState(state(QStringLiteral("Wine")));
    // A state with no name is dropped and never reaches the host.
    launch.applicationRestoreWindowWithState(QVariantMap{}); // no name: ignored
    // A second file replaces the first, and only the last file requested is opened.
    EXPECT_TRUE(launch.applicationOpenFile(QStringLiteral("/tmp/second.cardexo")));
    EXPECT_TRUE(host.calls.isEmpty()); // only remembered before the gate

    launch.launchFinished();
    // Timer, observing and settings come before the gate. Browsing, the main window, restores in
    // order, observers, title view and key monitor follow it, and the pending file comes last.
    const QStringList expected{QStringLiteral("setCheckTimer:1"),
                               QStringLiteral("observeAutoCheck"),
                               QStringLiteral("writeSettings"),
                               QStringLiteral("gate"),
                               QStringLiteral("browse"),
                               QStringLiteral("mainWindow"),
                               QStringLiteral("restore:Books"),
                               QStringLiteral("restore:Wine"),
                               QStringLiteral("observeShowImages"),
                               QStringLiteral("titleView"),
                               QStringLiteral("keyMonitor"),
                               QStringLiteral("open:/tmp/second.cardexo")};
    EXPECT_EQ(host.calls, expected);
    // Once the launch has finished it is no longer a first start, and both pending lists are
    // emptied.
    EXPECT_FALSE(launch.firstTime());
    EXPECT_TRUE(launch.windowsToRestore().isEmpty());
    EXPECT_TRUE(launch.fileToOpen().isEmpty());

    // Running phase: handled at once.
    host.calls.clear();
    // After the launch, requests go to the host at once, in the order they arrive.
    launch.applicationRestoreWindowWithState(state(QStringLiteral("Tools")));
    launch.applicationOpenFile(QStringLiteral("/tmp/third.txt"));
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("restore:Tools"),
                                       QStringLiteral("open:/tmp/third.txt")}));
    // The second half of start-up runs once.
    host.calls.clear();
    // A second launchFinished does nothing.
    launch.launchFinished();
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST(LaunchSequence, requestsDuringTheGateAreStillOnlyRemembered)
{
    RecordingHost host;
    LaunchSequence launch(host);
    // Requests made while the gate is open must still wait: each is carried out after the main
    // window, and the restore comes before the file.
    host.duringGate = [&launch] {
        launch.applicationOpenFile(QStringLiteral("/tmp/during.csv"));
        launch.applicationRestoreWindowWithState(state(QStringLiteral("Late")));
    };
    launch.launchFinished();
    const int restore = int(host.calls.indexOf(QStringLiteral("restore:Late")));
    const int open = int(host.calls.indexOf(QStringLiteral("open:/tmp/during.csv")));
    EXPECT_GT(restore, host.calls.indexOf(QStringLiteral("mainWindow")));
    EXPECT_GT(open, restore);
}

TEST(LaunchSequence, aRefusedGateEndsBeforeAnyWindow)
{
    RecordingHost host;
    // The gate refuses. The launch must call terminate last, with no window, browsing, key monitor
    // or file open.
    host.gateAnswer = false;
    LaunchSequence launch(host);
    launch.applicationRestoreWindowWithState(state(QStringLiteral("Books")));
    launch.applicationOpenFile(QStringLiteral("/tmp/file.csv"));
    launch.launchFinished();
    EXPECT_EQ(host.calls.last(), QStringLiteral("terminate"));
    for (const char* never :
         {"browse", "mainWindow", "restore:Books", "open:/tmp/file.csv", "keyMonitor", "titleView"})
        EXPECT_FALSE(host.calls.contains(QString::fromLatin1(never))) << never;
    EXPECT_TRUE(launch.gateRefused());
    // A refused launch still counts as the first start, and the remembered window names are kept
    // for the next start.
    EXPECT_TRUE(launch.firstTime());
    // What was remembered stays for the next start.
    EXPECT_EQ(launch.windowsToRestore(), QStringList{QStringLiteral("Books")});
}

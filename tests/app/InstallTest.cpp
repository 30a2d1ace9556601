// Installs the built program into a temporary prefix, as a user would, and checks what the
// desktop sees of it and that the installed program finds what it was installed with.
#include "TemplateLibrary.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kDesktopId = QStringLiteral(CARDEXO_DESKTOP_ID);
const QString kTemplateType = QStringLiteral("application/x-cardexo-template");

struct Finished {
    int exitCode = -1; // -1 when the program could not start, crashed or was stopped
    QString output;    // standard output and error together
};

Finished run(const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(testsupport::scaled(60000))) {
        result.output = process.errorString();
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

::testing::AssertionResult installInto(const QString& prefix, const QString& destdir = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        environment.insert(QStringLiteral("DESTDIR"), destdir);
    // The component keeps the build's own install_manifest.txt, which uninstalls a real install.
    const Finished install =
        run(QStringLiteral(CARDEXO_CMAKE),
            {"--install", CARDEXO_BUILD_DIR, "--component", "Unspecified", "--prefix", prefix},
            environment);
    if (install.exitCode != 0)
        return ::testing::AssertionFailure() << install.output.toStdString();
    return ::testing::AssertionSuccess();
}

// The value of `key` in the [Desktop Entry] group, as it stands in the file.
QString desktopEntryValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// desktop-file-validate passes with no error or warning (hints are fine).
::testing::AssertionResult validDesktopEntry(const QString& path)
{
    const Finished validate = run(QStringLiteral("desktop-file-validate"), {path});
    if (validate.exitCode != 0 || validate.output.contains(QLatin1String(": error:")) ||
        validate.output.contains(QLatin1String(": warning:")))
        return ::testing::AssertionFailure()
               << "desktop-file-validate (scripts/setup-deps.sh installs it): "
               << validate.output.toStdString();
    return ::testing::AssertionSuccess();
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// appstreamcli validates the metainfo with no error or warning (scripts/setup-deps.sh --tests
// installs it).
::testing::AssertionResult validMetainfo(const QString& path)
{
    const Finished validate =
        run(QStringLiteral("appstreamcli"), {"validate", "--no-net", "--no-color", path});
    if (validate.exitCode != 0 || validate.output.contains(QLatin1String("\nE: ")) ||
        validate.output.contains(QLatin1String("\nW: ")) ||
        validate.output.startsWith(QLatin1String("E: ")) ||
        validate.output.startsWith(QLatin1String("W: ")))
        return ::testing::AssertionFailure() << "appstreamcli: " << validate.output.toStdString();
    return ::testing::AssertionSuccess();
}

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installInto(prefix_)); }

    QString path(const QString& relative) const { return prefix_ + QLatin1Char('/') + relative; }
    QString desktopEntry() const { return path("share/applications/" + kDesktopId + ".desktop"); }
    QString templatesDir() const { return path(QStringLiteral("share/cardexo/db models")); }

    const QString prefix_ = testsupport::homeFolder() + QStringLiteral("/prefix");
};

TEST_F(InstalledTree, holdsTheProgramItsDataAndTheDesktopFilesWhereAPackagerLooks)
{
    const QFileInfo program(path("bin/cardexo"));
    EXPECT_FALSE(program.isSymLink());
    EXPECT_TRUE(program.isExecutable());
    EXPECT_FALSE(QFileInfo::exists(path("libexec")));
    // The modules the program opens at their first use, in its library folder.
    for (const char* module : {"cardexo-network.so", "cardexo-keychain.so", "cardexo-print.so"})
        EXPECT_TRUE(
            QFileInfo(path(QStringLiteral(CARDEXO_INSTALL_MODULES_DIR "/") + module)).isFile())
            << module;

    const QDir models(templatesDir());
    EXPECT_TRUE(models.exists(QStringLiteral("None.db")));
    for (const QString& name : TemplateLibrary::builtInNames())
        EXPECT_TRUE(models.exists(name + ".cardexoTemplate")) << name.toStdString();

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(path(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kDesktopId)));
        ASSERT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }

    ASSERT_TRUE(validDesktopEntry(desktopEntry()));
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Exec"), path("bin/cardexo") + " %F");
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Icon"), kDesktopId);
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "StartupNotify"), "true");

    const QString metainfo = path("share/metainfo/" + kDesktopId + ".metainfo.xml");
    ASSERT_TRUE(validMetainfo(metainfo));
    EXPECT_TRUE(readAll(metainfo).contains("<release version=\"" CARDEXO_VERSION "\""));
    EXPECT_TRUE(readAll(metainfo).contains("<launchable type=\"desktop-id\">" + kDesktopId +
                                           ".desktop</launchable>"));
    EXPECT_TRUE(readAll(path("share/man/man1/cardexo.1")).startsWith(".TH CARDEXO 1 "));
    EXPECT_TRUE(desktopEntryValue(desktopEntry(), "MimeType").split(';').contains(kTemplateType));

    // The install brought the desktop's caches up to date.
    EXPECT_TRUE(QFile::exists(path("share/mime/packages/" + kDesktopId + ".xml")));
    EXPECT_TRUE(QFile::exists(path("share/mime/application/x-cardexo-template.xml")));
    EXPECT_TRUE(readAll(path("share/applications/mimeinfo.cache"))
                    .contains(kTemplateType + "=" + kDesktopId + ".desktop"));
}

TEST_F(InstalledTree, theDesktopTellsATemplateByItsNameAndOpensItWithTheProgram)
{
    const QString file = testsupport::homeFolder() + "/My Recipes.cardexoTemplate";
    ASSERT_TRUE(QFile::copy(templatesDir() + "/Recipes.cardexoTemplate", file));

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    const QString system = desktop.value("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    desktop.insert("XDG_DATA_DIRS", path("share") + ":" + system);
    desktop.insert("XDG_CURRENT_DESKTOP", "GNOME"); // xdg-mime asks GIO, which reads the cache
    const Finished type = run("xdg-mime", {"query", "filetype", file}, desktop);
    EXPECT_EQ(type.output.trimmed(), kTemplateType) << "exit " << type.exitCode;
    const Finished handler = run("xdg-mime", {"query", "default", kTemplateType}, desktop);
    EXPECT_EQ(handler.output.trimmed(), kDesktopId + ".desktop") << "exit " << handler.exitCode;

    // Without the installed types the same file is only an SQLite file.
    QProcessEnvironment plain = desktop;
    plain.insert("XDG_DATA_DIRS", system);
    EXPECT_NE(run("xdg-mime", {"query", "filetype", file}, plain).output.trimmed(), kTemplateType);
}

TEST_F(InstalledTree, theInstalledProgramReadsItsOwnTemplatesAndTakesFilesFromALaterLaunch)
{
    // The program reads every template's look once its library is drawn; watch who opens them.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(templatesDir()).constData(), IN_OPEN), 0);
    QSet<QString> opened;
    auto readEvents = [&] {
        alignas(inotify_event) char buffer[8192];
        ssize_t length;
        while ((length = read(watch, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0)
                    opened.insert(QFile::decodeName(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
    };
    QSet<QString> expected{QStringLiteral("None.db")};
    for (const QString& name : TemplateLibrary::builtInNames())
        expected.insert(name + ".cardexoTemplate");

    // Started as the desktop entry starts it; HOME and XDG_RUNTIME_DIR are
    // this test's own, so it meets no other running program.
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(path("bin/cardexo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const bool readAllTemplates = testsupport::waitUntil(
        [&] {
            readEvents();
            return opened.contains(expected) || program.state() == QProcess::NotRunning;
        },
        30000);
    close(watch);
    EXPECT_TRUE(readAllTemplates && opened.contains(expected))
        << "opened " << QStringList(opened.begin(), opened.end()).join(", ").toStdString();

    // A file opened later, from the file manager or the command line, goes to the running
    // program, and the second launch ends once it has been taken.
    const QString file = testsupport::homeFolder() + "/Books.cardexoTemplate";
    ASSERT_TRUE(QFile::copy(templatesDir() + "/Books.cardexoTemplate", file));
    const Finished later = run(path("bin/cardexo"), {file});
    EXPECT_EQ(later.exitCode, 0) << later.output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);

    // The secret store is read once the library is drawn, through its module, which the
    // installed program finds in its library folder.
    const QString secretModule =
        path(QStringLiteral(CARDEXO_INSTALL_MODULES_DIR "/cardexo-keychain.so"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
            return maps.open(QIODevice::ReadOnly) &&
                   maps.readAll().contains(QFile::encodeName(secretModule));
        },
        30000));

    program.terminate();
    if (!program.waitForFinished(testsupport::scaled(5000))) {
        program.kill();
        program.waitForFinished();
    }
    // It says nothing of the services it does without here (no Dropbox key, no Avahi daemon, no
    // secret store): nobody could act on it.
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    for (const char* service : {"Dropbox", "Avahi", "secret store"})
        EXPECT_FALSE(said.contains(QLatin1String(service))) << said.toStdString();
}

TEST_F(InstalledTree, answersHelpVersionAndUnknownOptionsWithoutADisplay)
{
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    noDisplay.insert("QT_QPA_PLATFORM", "xcb"); // a window would fail here
    const Finished version = run(path("bin/cardexo"), {"--version"}, noDisplay);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Cardexo " CARDEXO_VERSION "\n");
    const Finished help = run(path("bin/cardexo"), {"--help"}, noDisplay);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith("Usage: cardexo [OPTION]... [FILE]...\n"))
        << help.output.toStdString();
    const Finished unknown = run(path("bin/cardexo"), {"--frobnicate"}, noDisplay);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output, "cardexo: unrecognized option '--frobnicate'\n"
                              "Try 'cardexo --help' for more information.\n");
}

const QString kManifest = QStringLiteral(CARDEXO_BUILD_DIR "/install_manifest_Unspecified.txt");

QStringList manifestEntries()
{
    return readAll(kManifest).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

Finished uninstall(const QString& destdir = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        environment.insert(QStringLiteral("DESTDIR"), destdir);
    return run(
        QStringLiteral(CARDEXO_CMAKE),
        {"-DMANIFEST=" + kManifest, "-P", CARDEXO_SOURCE_DIR "/resources/desktop/Uninstall.cmake"},
        environment);
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

TEST_F(InstalledTree, uninstallRemovesWhatTheInstallPutThere)
{
    const QStringList installed = manifestEntries();
    ASSERT_GT(installed.size(), 30);
    const Finished removed = uninstall();
    ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();

    for (const QString& file : installed)
        EXPECT_FALSE(exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("share/cardexo")));
    EXPECT_FALSE(QFileInfo::exists(desktopEntry()));
    EXPECT_FALSE(QFileInfo::exists(path("share/icons/hicolor/48x48/apps/" + kDesktopId + ".png")));
    // The shared folders stay; the caches forget the program's types.
    EXPECT_TRUE(QFileInfo(path("share/applications")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("share/mime/application/x-cardexo-template.xml")));
    EXPECT_FALSE(readAll(path("share/applications/mimeinfo.cache")).contains(kTemplateType));
}

struct StagedCase {
    const char* name;
    const char* prefix;
    const char* exec; // the Exec= value the entry must hold
};

void PrintTo(const StagedCase& staged, std::ostream* out)
{
    *out << staged.prefix;
}

class StagedInstall : public ::testing::TestWithParam<StagedCase> {};

// A package build stages the tree under DESTDIR: the entry names the final place and the caches
// are left to the package.
TEST_P(StagedInstall, namesTheFinalPlaceAndLeavesTheCachesToThePackage)
{
    const QString stage = testsupport::homeFolder() + "/stage";
    const QString prefix = QString::fromUtf8(GetParam().prefix);
    ASSERT_TRUE(installInto(prefix, stage));
    const QString root = stage + prefix;

    const QString entry = root + "/share/applications/" + kDesktopId + ".desktop";
    ASSERT_TRUE(validDesktopEntry(entry));
    EXPECT_EQ(desktopEntryValue(entry, "Exec"), QString::fromUtf8(GetParam().exec));

    EXPECT_TRUE(QFileInfo(root + "/bin/cardexo").isExecutable());
    EXPECT_TRUE(QFile::exists(root + "/share/cardexo/db models/None.db"));
    EXPECT_TRUE(QFile::exists(root + "/share/mime/packages/" + kDesktopId + ".xml"));
    EXPECT_FALSE(QFile::exists(root + "/share/mime/mime.cache"));
    EXPECT_FALSE(QFile::exists(root + "/share/applications/mimeinfo.cache"));
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, StagedInstall,
    ::testing::Values(StagedCase{"plain", "/usr", "/usr/bin/cardexo %F"},
                      // A reserved character quotes the path; "$" is escaped inside the quotes,
                      // and that backslash is escaped once more in the file.
                      StagedCase{"reserved", "/opt/Card files $1",
                                 R"("/opt/Card files \\$1/bin/cardexo" %F)"},
                      StagedCase{"percent", "/opt/100%", "/opt/100%%/bin/cardexo %F"}),
    [](const ::testing::TestParamInfo<StagedCase>& info) { return info.param.name; });

struct StagedUninstallCase {
    const char* name;
    const char* destdir; // given to the uninstall: "stage" for the install's own, or another
    bool removes;
};

class StagedUninstall : public ::testing::TestWithParam<StagedUninstallCase> {};

// The uninstall of a staged tree removes every file of the stage, whether DESTDIR is given again
// or not, and never a file of the same name in the tree the prefix names; under another DESTDIR
// it refuses.
TEST_P(StagedUninstall, removesTheStagedFilesAndNeverThoseOfTheLiveTree)
{
    const QString live = testsupport::homeFolder() + "/live";
    const QString stage = testsupport::homeFolder() + "/stage";
    ASSERT_TRUE(installInto(live, stage));
    const QStringList installed = manifestEntries();
    ASSERT_GT(installed.size(), 30);
    for (const QString& file : installed) {
        ASSERT_TRUE(file.startsWith(live + "/")) << file.toStdString();
        ASSERT_TRUE(exists(stage + file)) << file.toStdString();
        testsupport::writeFile(file, "the live tree's own");
    }

    const QString given = QString::fromUtf8(GetParam().destdir);
    const Finished removed = uninstall(given == QLatin1String("stage") ? stage
                                       : given.isEmpty()               ? QString()
                                                         : testsupport::homeFolder() + given);
    EXPECT_EQ(removed.exitCode == 0, GetParam().removes) << removed.output.toStdString();
    for (const QString& file : installed) {
        EXPECT_EQ(exists(stage + file), !GetParam().removes) << file.toStdString();
        EXPECT_EQ(readAll(file), "the live tree's own") << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Destdirs, StagedUninstall,
                         ::testing::Values(StagedUninstallCase{"sameDestdir", "stage", true},
                                           StagedUninstallCase{"noDestdir", "", true},
                                           StagedUninstallCase{"otherDestdir", "/other", false}),
                         [](const ::testing::TestParamInfo<StagedUninstallCase>& info) {
                             return info.param.name;
                         });

} // namespace

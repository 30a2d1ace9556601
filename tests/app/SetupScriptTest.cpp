// The set-up that the README's first command runs, in its dry run: it looks after what building
// and running need, names no test tool, and neither touches a service nor runs anything itself.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Every script path below is built from this source-tree root, taken from a compile-time macro, so
// the tests read the checked-in scripts rather than anything in the build folder.
const QString kSourceDir = QStringLiteral(CARDEXO_SOURCE_DIR);

// The arguments scripts/run.sh gives the set-up script.
QStringList setupArgumentsOfRunScript()
{
    const QString script = QString::fromUtf8(testsupport::readFile(kSourceDir + "/scripts/run.sh"));
    // With MultilineOption, ^ and $ match at each line, so only a line that starts exactly with
    // the call counts. For example, "bash scripts/setup-deps.sh --tests" captures " --tests", and
    // a bare call captures an empty rest.
    const QRegularExpression call(QStringLiteral(R"(^bash scripts/setup-deps\.sh(.*)$)"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = call.match(script);
    // When no call is found, a single sentinel word is returned, so the isEmpty expectation in the
    // first test fails and prints the message.
    if (!match.hasMatch())
        return {QStringLiteral("<no call of scripts/setup-deps.sh in scripts/run.sh>")};
    return match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct DryRun {
    // Stays -1 when the script times out or does not exit normally, which the ASSERT_EQ(…, 0)
    // checks then report as a failure.
    int exitCode = -1;
    QString output;
    QString called; // what the programs standing in for the system's tools were asked to do
};

// Runs the set-up script with programs that change the system replaced by ones that only
// write down that they were called.
DryRun dryRun(const QStringList& arguments)
{
    const QString stubs = testsupport::homeFolder() + QStringLiteral("/stubs");
    const QString log = testsupport::homeFolder() + QStringLiteral("/called.txt");
    // Each stub appends its own name and arguments as one line to the log, so the log lists every
    // system-changing call the dry run made.
    QDir().mkpath(stubs);
    for (const char* name :
         {"sudo", "apt-get", "apt", "dpkg", "dpkg-deb", "systemctl", "service", "invoke-rc.d",
          "update-rc.d", "locale-gen", "localedef", "update-locale", "ip", "unshare", "mount"}) {
        const QString path = stubs + QLatin1Char('/') + QLatin1String(name);
        testsupport::writeFile(path, QStringLiteral("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> "
                                                    "'%1'\n")
                                         .arg(log)
                                         .toUtf8());
        // Owner-only permissions plus execute, so bash can run the stub when it finds it on PATH.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The stubs folder goes before the inherited PATH, so a stub is found before the real tool of
    // the same name.
    environment.insert(QStringLiteral("PATH"),
                       stubs + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged channels put stderr into the same output, so the package and word checks also see
    // what the script prints as errors.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // --dry-run always comes after the caller's arguments.
    process.start(QStringLiteral("bash"), QStringList{kSourceDir + "/scripts/setup-deps.sh"} +
                                              arguments + QStringList{"--dry-run"});
    DryRun result;
    // On timeout the process is killed and the empty result is returned, with exitCode -1 and no
    // output.
    if (!process.waitForFinished(testsupport::scaled(60000))) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    result.called = QString::fromUtf8(testsupport::readFile(log));
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

// Words that name a test tool, or an act on a service or on the system's locales.
const char* const kTestTools[] = {"gtest",     "gmock",       "benchmark",    "pyftpdlib",
                                  "vsftpd",    "proftpd",     "avahi-daemon", "avahi-utils",
                                  "xvfb",      "openbox",     "xdotool",      "imagemagick",
                                  "poppler",   "clang",       "locales",      "desktop-file-utils",
                                  "appstream", "cardexo-test"};
// "service " keeps its trailing space, so it matches only "service" followed by a space, as in a
// command call. These acts are matched case-sensitively, while kTestTools is matched
// case-insensitively.
const char* const kServiceActs[] = {"systemctl",   "service ",   "invoke-rc.d", "update-rc.d",
                                    "/etc/init.d", "locale-gen", "localedef",   "/etc/"};

TEST(SetupScript, theFirstCommandsSetUpNamesOnlyWhatBuildingAndRunningNeedAndTouchesNoService)
{
    const QStringList arguments = setupArgumentsOfRunScript();
    // run.sh must call the set-up with no arguments, so the README's first command gets only the
    // base set-up.
    EXPECT_TRUE(arguments.isEmpty()) << arguments.join(' ').toStdString();

    const DryRun run = dryRun(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.called, QString()) << "a dry run ran these";
    for (const char* package :
         {"cmake", "ninja-build", "qt6-base-dev", "libsqlite3-dev", "libtiff-dev", "libarchive-dev",
          "libavahi-client-dev", "qtkeychain-qt6-dev"})
        EXPECT_TRUE(run.output.contains(QLatin1String(package))) << package;
    // Case-insensitive, so a capitalised form such as "Xvfb" in the output also fails the test.
    for (const char* tool : kTestTools)
        EXPECT_FALSE(run.output.contains(QLatin1String(tool), Qt::CaseInsensitive))
            << tool << " in:\n"
            << run.output.toStdString();
    for (const char* act : kServiceActs)
        EXPECT_FALSE(run.output.contains(QLatin1String(act))) << act;
}

TEST(SetupScript, theTestsSetUpUnpacksItsServersAndLocaleIntoAFolderOfItsOwn)
{
    // With --tests, this set-up may name test tools, and localedef is expected, so the forbidden
    // words below form a shorter list than kServiceActs.
    const DryRun run = dryRun({QStringLiteral("--tests")});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(run.called, QString()) << "a dry run ran these";
    for (const char* tool : {"libgtest-dev", "xvfb", "openbox", "python3-pyftpdlib"})
        EXPECT_TRUE(run.output.contains(QLatin1String(tool))) << tool;
    // The servers are unpacked, never installed, and the locale made in the same folder.
    const QRegularExpression install(QStringLiteral(R"(apt-get install[^\n]*)"));
    // Only the first "apt-get install" line of the output is checked, up to its line end.
    const QString installLine = install.match(run.output).captured(0);
    for (const char* server : {"vsftpd", "proftpd", "avahi-daemon", "avahi-utils"}) {
        // The name must stand between whitespace or line ends, so it is matched as a whole word,
        // not as part of a longer package name.
        EXPECT_FALSE(installLine.contains(
            QRegularExpression(QStringLiteral(R"((^|\s)%1(\s|$))").arg(QLatin1String(server)))))
            << server;
        // The pattern stops right after the name and leaves off a closing quote, so whatever
        // follows the name still matches.
        EXPECT_TRUE(run.output.contains(
            QStringLiteral("apt-get download -qq '%1").arg(QLatin1String(server))))
            << server;
    }
    // In QRegularExpression the dot does not cross a newline, so localedef and cardexo-test must
    // be on one line.
    EXPECT_TRUE(
        run.output.contains(QRegularExpression(QStringLiteral("localedef .*cardexo-test"))));
    for (const char* act : {"systemctl", "service ", "invoke-rc.d", "locale-gen", "/etc/"})
        EXPECT_FALSE(run.output.contains(QLatin1String(act))) << act;
}

// What apt would install for the set-up's package list on a machine that has nothing yet: the
// words of the list can look harmless while a dependency brings in a service.
QStringList simulatedInstall(const QString& installLine)
{
    QStringList packages = installLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Drops every word that does not start with a letter or digit, such as "-y" or
    // "--no-install-recommends", leaving "apt-get", "install" and package names.
    packages.removeIf([](const QString& word) { return !word.at(0).isLetterOrNumber(); });
    const int from = packages.indexOf(QStringLiteral("install"));
    // Keeps only the words after "install". If "install" is absent, indexOf gives -1 and mid(0)
    // keeps them all.
    packages = packages.mid(from + 1);
    QProcess apt;
    apt.setProcessChannelMode(QProcess::MergedChannels);
    // -s only simulates. Pointing the dpkg status at /dev/null makes apt see nothing installed, so
    // every dependency appears in the plan.
    apt.start(QStringLiteral("apt-get"), QStringList{"-s", "-o", "Dir::State::status=/dev/null",
                                                     "install", "--no-install-recommends"} +
                                             packages);
    // Any failure, including a timeout, returns an empty list, which the caller treats as "cannot
    // simulate" and skips.
    if (!apt.waitForFinished(120000) || apt.exitCode() != 0)
        return {};
    QStringList pulledIn;
    const QStringList lines = QString::fromUtf8(apt.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Inst ")))
            pulledIn << line.section(QLatin1Char(' '), 1, 1);
    return pulledIn;
}

TEST(SetupScript, noInstallLinePullsInAService)
{
    if (QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty())
        GTEST_SKIP() << "apt-get is not here";
    // Both the base set-up and the --tests set-up are checked, in that order.
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--tests")}}) {
        const DryRun run = dryRun(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QRegularExpression install(QStringLiteral(R"(apt-get install[^\n]*)"));
        const QString installLine = install.match(run.output).captured(0);
        ASSERT_FALSE(installLine.isEmpty()) << run.output.toStdString();
        const QStringList pulledIn = simulatedInstall(installLine);
        // GTEST_SKIP returns from the whole test, so if the first set-up cannot be simulated, the
        // --tests one is not checked either.
        if (pulledIn.isEmpty())
            GTEST_SKIP() << "apt cannot simulate the install here (no package lists?)";
        // Packages whose installation adds a system user or a system service.
        for (const char* service :
             {"avahi-daemon", "dbus", "dbus-system-bus-common", "vsftpd", "proftpd-core",
              "proftpd-basic", "systemd", "systemd-sysv", "cron", "rsyslog", "openssh-server",
              "cups-daemon", "exim4-daemon-light", "postfix", "polkitd", "udisks2", "colord"})
            EXPECT_FALSE(pulledIn.contains(QLatin1String(service)))
                << service << " comes with the set-up " << arguments.join(' ').toStdString();
    }
}

TEST(SetupScript, refusesWhatItDoesNotKnow)
{
    // "--test" is close to the valid "--tests" but unknown. The script must exit with code 2
    // without calling any stub.
    const DryRun run = dryRun({QStringLiteral("--test")});
    EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
    EXPECT_EQ(run.called, QString());
}

} // namespace

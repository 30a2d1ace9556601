// The README's list of what the program needs at run time, against what the built program and
// its modules link, open, have Qt load and run: a list that names a library nothing links, or
// leaves out one that is needed, misleads every packager.
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The package that holds each file, by its path; a file no package holds is left out.
QHash<QString, QString> owningPackages(const QStringList& paths)
{
    QStringList asked;
    for (const QString& path : paths) {
        asked << path;
        // Debian 12 merged /lib into /usr/lib: a package may list a file under either.
        const QFileInfo file(path);
        asked << QDir(file.absolutePath()).canonicalPath() + QLatin1Char('/') + file.fileName();
    }
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")} + asked);
    query.waitForFinished(60000);
    QHash<QString, QString> byRealPath;
    const QStringList lines = QString::fromUtf8(query.readAllStandardOutput()).split('\n');
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            byRealPath.insert(QFileInfo(line.mid(colon + 2)).canonicalFilePath(),
                              line.left(colon).section(QLatin1Char(':'), 0, 0));
    }
    QHash<QString, QString> packages;
    for (const QString& path : paths)
        if (const QString package = byRealPath.value(QFileInfo(path).canonicalFilePath());
            !package.isEmpty())
            packages.insert(path, package);
    return packages;
}

// Every shared library named in the program's files: those it links and those it opens.
QSet<QString> libraryNames(const QStringList& files)
{
    const QRegularExpression name(QStringLiteral(R"(lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)+)"));
    QSet<QString> names;
    for (const QString& file : files) {
        const QString bytes = QString::fromLatin1(testsupport::readFile(file));
        for (auto match = name.globalMatch(bytes); match.hasNext();)
            names.insert(match.next().captured(0));
    }
    return names;
}

QString libraryPath(const QString& cache, const QString& name)
{
    const QRegularExpression entry(
        QStringLiteral(R"(^\s*%1 \(.*x86-64.*\) => (\S+)$)").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    QRegularExpressionMatch match = entry.match(cache);
    if (!match.hasMatch())
        match =
            QRegularExpression(
                QStringLiteral(R"(^\s*%1 \(.*\) => (\S+)$)").arg(QRegularExpression::escape(name)),
                QRegularExpression::MultilineOption)
                .match(cache);
    return match.captured(1);
}

// The Debian package names the README's paragraph for packagers gives in backticks.
QSet<QString> packagesOfTheReadme()
{
    const QString readme =
        QString::fromUtf8(testsupport::readFile(QStringLiteral(CARDEXO_SOURCE_DIR "/README.md")));
    const qsizetype from = readme.indexOf(QLatin1String("For packagers"));
    const qsizetype to = readme.indexOf(QLatin1String("\n\n"), from);
    const QString paragraph = readme.mid(from, to - from);
    QStringList words;
    const QRegularExpression quoted(QStringLiteral("`([a-z0-9][a-z0-9+.-]+)`"));
    for (auto match = quoted.globalMatch(paragraph); match.hasNext();)
        words << match.next().captured(1);
    // apt-cache policy answers with a block for each name that is a package.
    const QString known =
        output(QStringLiteral("apt-cache"), QStringList{QStringLiteral("policy")} + words);
    QSet<QString> packages;
    for (const QString& word : words)
        if (known.contains(
                QRegularExpression(QStringLiteral("^%1:$").arg(QRegularExpression::escape(word)),
                                   QRegularExpression::MultilineOption)))
            packages.insert(word);
    return packages;
}

TEST(DependencyList, theReadmeNamesExactlyThePackagesTheProgramNeedsAtRunTime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("apt-cache")).isEmpty())
        GTEST_SKIP() << "not a Debian system";
    const QString cache = output(QStringLiteral("/sbin/ldconfig"), {QStringLiteral("-p")});
    ASSERT_FALSE(cache.isEmpty()) << "ldconfig -p answered nothing";

    QStringList programFiles{QStringLiteral(CARDEXO_BUILD_DIR "/app/cardexo")};
    for (const QFileInfo& module :
         QDir(QStringLiteral(CARDEXO_BUILD_DIR "/app"))
             .entryInfoList({QStringLiteral("cardexo-*.so")}, QDir::Files))
        programFiles << module.filePath();
    ASSERT_GE(programFiles.size(), 4) << programFiles.join(' ').toStdString();

    QHash<QString, QString> files; // path, what it is
    for (const QString& name : libraryNames(programFiles))
        files.insert(libraryPath(cache, name), name);
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    files.insert(plugins + QLatin1String("/platforms/libqxcb.so"), QStringLiteral("X11 platform"));
    files.insert(plugins + QLatin1String("/imageformats/libqtiff.so"),
                 QStringLiteral("TIFF reader"));
    for (const char* program : {"xdg-open", "xdg-mime"})
        files.insert(QStandardPaths::findExecutable(QLatin1String(program)),
                     QLatin1String(program));
    const QHash<QString, QString> owners = owningPackages(files.keys());
    QSet<QString> needed;
    QStringList unowned;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (owners.contains(file.key()))
            needed.insert(owners.value(file.key()));
        else
            unowned << file.value() + QLatin1String(" (") + file.key() + QLatin1Char(')');
    }
    EXPECT_TRUE(unowned.isEmpty()) << "no package holds: " << unowned.join(", ").toStdString();
    // The C and C++ runtimes are on every system.
    for (const char* everywhere : {"libc6", "libstdc++6", "libgcc-s1"})
        needed.remove(QLatin1String(everywhere));

    QSet<QString> named = packagesOfTheReadme();
    // Where later Debian releases keep the X11 platform plugin.
    named.remove(QStringLiteral("qt6-qpa-plugins"));
    QStringList missing = (needed - named).values();
    QStringList stale = (named - needed).values();
    missing.sort();
    stale.sort();
    EXPECT_TRUE(missing.isEmpty())
        << "needed, not in the README: " << missing.join(' ').toStdString();
    EXPECT_TRUE(stale.isEmpty()) << "in the README, nothing needs it: "
                                 << stale.join(' ').toStdString();
}

} // namespace

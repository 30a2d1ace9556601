/*
 * Builds the on-disk fixtures the library tests share: an emptied Databases folder that must lie
 * below the test's temporary home, small folders and files inside it, case-sensitive sorted
 * listings, and SQLite bundles made from a few statements through exec. It also sets up, once, the
 * shell services that create the library controller, and checks that a database window's saved
 * frame is restored exactly or fitted to the screen.
 */
#include "LibraryTestSupport.h"

#include "TestSupport.h"

#include "FolderPaths.h"
#include "MainController.h"
#include "OpenSectionController.h"
#include "ShellServices.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace librarytest {

ShellServices& libraryServices()
{
    // This static is built by the lambda on the first call only; every later caller shares the
    // same services.
    static ShellServices services = [] {
        ShellServices made;
        made.makeLibraryController = [](MainController& owner, QWidget* container) {
            return std::unique_ptr<OpenSectionInterface>(
                std::make_unique<OpenSectionController>(container, &owner, &owner));
        };
        return made;
    }();
    return services;
}

QString freshDatabasesFolder()
{
    const QString folder = FolderPaths::databasesPath();
    // Never outside this process's temporary home (the guard checked it at start as well).
    if (!folder.startsWith(testsupport::homeFolder() + QLatin1Char('/')))
        std::abort();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void makeFolder(const QString& folder, const QString& name)
{
    ASSERT_TRUE(QDir(folder).mkpath(name));
}

void makeFile(const QString& folder, const QString& name)
{
    QFile f(QDir(folder).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Every file made here holds the four bytes "data", so it is never empty.
    f.write("data");
}

QStringList folderEntries(const QString& folder)
{
    // Hidden and system entries are included so that leftovers such as dot files show up. The
    // second sort is case-sensitive and puts uppercase names first.
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.sort();
    return names;
}

void exec(const QString& bundle, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(bundle).filePath("database.db").toUtf8().constData(), &db),
              SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // SQLite's own error text follows the failing statement. sqlite3_free accepts the null left
    // when no error occurred.
    EXPECT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QString makeBundle(const QString& folder, const QString& name, double created, double edited)
{
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(path + QStringLiteral("/images"));
    exec(path, "CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, field_name, "
               "field_type, field_structure, length, order_index, listViewColInfo DEFAULT 0, "
               "adjacent DEFAULT -1)");
    exec(path, "CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date)");
    exec(path, "CREATE TABLE general_info (creation, edit, sync)");
    // Times are written with three decimals, so the default creation time of 1000 goes in as
    // "1000.000".
    exec(path, QStringLiteral("INSERT INTO general_info (creation, edit, sync) VALUES (%1, %2, 0)")
                   .arg(created, 0, 'f', 3)
                   .arg(edited, 0, 'f', 3));
    // A new bundle gets user_version 1; tests set it to 0 to make a bundle of the older kind.
    exec(path, "PRAGMA user_version = 1");
    return path;
}

} // namespace librarytest

void librarytest::expectFrameBack(const QWidget* window, const QRect& saved)
{
    const QRect actual = window->geometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The saved frame counts as fitting only if it still fits with the assumed title bar and
    // borders added around it.
    const QRect framed = saved.marginsAdded(WindowPlacement::kAssumedDecoration);
    if (screen.contains(framed)) {
        EXPECT_EQ(actual, saved);
        return;
    }
    // Taken per dimension, the larger of the size hint and the minimum size is the least the
    // content needs. A too-large window may exceed the screen only up to that size.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(actual.width(), std::max(screen.width(), least.width())) << saved.width();
    EXPECT_LE(actual.height(), std::max(screen.height(), least.height())) << saved.height();
    EXPECT_TRUE(screen.contains(actual.topLeft()));
    // The saved height must come back unchanged only when the framed height fits the screen
    // vertically.
    if (framed.height() <= screen.height()) {
        EXPECT_EQ(actual.height(), saved.height());
    }
}

/*
 * Tests FileFailure, which turns an errno value and a folder into a cause and a sentence naming
 * the folder. A failure is recorded on the thread that met it and taken once, either by take or by
 * withCause, which appends its sentence to an alert text. recordForFile names the folder of the
 * file, or the plain file that stands in place of a folder. makeFolders makes a folder with its
 * parents and records a failure when a file is in the way.
 */
#include "FileFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>

TEST(FileFailure, theSentenceNamesTheFolderAndTheCause)
{
    const struct {
        int error;
        FileFailure::Cause cause;
        const char* words;
    } cases[] = {
        {ENOSPC, FileFailure::Cause::DiskFull, "disk is full"},
        {EDQUOT, FileFailure::Cause::DiskFull, "disk is full"},
        {EROFS, FileFailure::Cause::NotWritable, "read-only"},
        {EACCES, FileFailure::Cause::NotWritable, "cannot be written to"},
        {ENOENT, FileFailure::Cause::Missing, "missing"},
        {ENOTDIR, FileFailure::Cause::NotAFolder, "is not a folder"},
        {EIO, FileFailure::Cause::Other, "could not be written to"},
    };
    for (const auto& c : cases) {
        // The folder appears in the sentence inside typographic double quotes.
        const FileFailure failure{QStringLiteral("/data/Cardexo/Databases"), c.error};
        // Printing the errno value on failure shows which case broke.
        EXPECT_EQ(failure.cause(), c.cause) << c.error;
        EXPECT_TRUE(failure.text().contains(QStringLiteral("“/data/Cardexo/Databases”")))
            << failure.text().toStdString();
        EXPECT_TRUE(failure.text().contains(QLatin1String(c.words)))
            << failure.text().toStdString();
    }
}

TEST(FileFailure, aFailureIsTakenOnceOnTheThreadThatMetIt)
{
    FileFailure::clear();
    // With nothing recorded, the text comes back unchanged.
    EXPECT_EQ(FileFailure::withCause(QStringLiteral("Error saving data")),
              QStringLiteral("Error saving data"));
    FileFailure::recordForFile(QStringLiteral("/data/Books.cardexo/database.db"), ENOSPC);
    // Another thread finds nothing, since a failure belongs to the thread that recorded it.
    std::thread([] { EXPECT_FALSE(FileFailure::take()); }).join();
    const QString shown = FileFailure::withCause(QStringLiteral("Error saving data"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Error saving data\n\n"))) << shown.toStdString();
    // Given a file, the failure names the folder holding it, not the file.
    EXPECT_TRUE(shown.contains(QStringLiteral("“/data/Books.cardexo”"))) << shown.toStdString();
    EXPECT_FALSE(FileFailure::take()); // taken with the alert
    FileFailure::record(QStringLiteral("/data"), 0);
    // An error of 0 records nothing.
    EXPECT_FALSE(FileFailure::take()); // no error, nothing to say
}

TEST(FileFailure, foldersAreMadeWithTheirParentsOrTheEntryInTheWayIsNamed)
{
    QTemporaryDir dir;
    FileFailure::clear();
    const QString nested = dir.filePath(QStringLiteral("Cardexo/Backups/Mac"));
    ASSERT_TRUE(FileFailure::makeFolders(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // An existing folder counts as made and records no failure.
    EXPECT_TRUE(FileFailure::makeFolders(nested)); // there already
    EXPECT_FALSE(FileFailure::take());

    QFile blocker(dir.filePath(QStringLiteral("Cardexo/Models")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where a folder must go
    blocker.close();
    // Cardexo/Models is a file, so the failure names that file with NotAFolder rather than calling
    // the folder missing.
    EXPECT_FALSE(FileFailure::makeFolders(dir.filePath(QStringLiteral("Cardexo/Models/Mine"))));
    const std::optional<FileFailure> failure = FileFailure::take();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->folder, dir.filePath(QStringLiteral("Cardexo/Models")));
    EXPECT_EQ(failure->cause(), FileFailure::Cause::NotAFolder);
    EXPECT_TRUE(failure->text().contains(QLatin1String("is not a folder")))
        << failure->text().toStdString();
    EXPECT_FALSE(failure->text().contains(QLatin1String("missing")));
    EXPECT_TRUE(FileFailure::canWriteIn(nested));
}

TEST(FileFailure, aFileInTheWayOfAWriteIsNamedAsNoFolder)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("Databases")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        const char* file; // under the temporary folder
        const char* named;
    } cases[] = {
        {"Databases/Books.cardexo", "Databases"},              // the file is the folder
        {"Databases/Books.cardexo/images/1.jpg", "Databases"}, // the file is a parent of it
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        FileFailure::clear();
        // With O_CREAT, open fails with ENOTDIR because a component of the path is a plain file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0666);
        ASSERT_EQ(fd, -1);
        FileFailure::recordForFile(path, errno);
        const std::optional<FileFailure> failure = FileFailure::take();
        ASSERT_TRUE(failure);
        // In both cases the blocking file is named: once as the folder itself and once as a parent
        // several levels up.
        EXPECT_EQ(failure->folder, dir.filePath(QLatin1String(c.named))) << c.file;
        EXPECT_EQ(failure->cause(), FileFailure::Cause::NotAFolder);
    }
}

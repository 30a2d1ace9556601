/*
 * Turns the errno of a failed disk write into a folder and a translated sentence, keeping the
 * latest failure per thread until it is taken. record() and recordForFile() set it, take() and
 * withCause() consume it, and makeFolders() and canWriteIn() record their own failures before
 * answering false.
 */
#include "FileFailure.h"

#include "FaultPoint.h"
#include "FileCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Per thread, so a pool worker's failure must be taken there and carried to the asking thread.
thread_local std::optional<FileFailure> lastFailure;

// The entry that is no folder on the way to `folder` (`folder` itself or a parent), or `folder`
// when every entry on the way is a folder or missing.
QString entryInTheWay(const QString& folder)
{
    // Walks up from the folder. For "/a/b/c" where "/a/b" is a plain file, "/a/b/c" fails to stat
    // and "/a/b" is returned.
    for (QString path = folder;; path = QFileInfo(path).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            return S_ISDIR(info.st_mode) ? folder : path;
        // At the root a path is its own parent: nothing on the way exists.
        if (QFileInfo(path).path() == path)
            return folder;
    }
}

QString tr(const char* text)
{
    return QCoreApplication::translate("FileFailure", text);
}
} // namespace

FileFailure::Cause FileFailure::cause() const
{
    switch (error) {
    case ENOSPC:
    // A used-up quota is reported as a full disk.
    case EDQUOT:
        return Cause::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return Cause::NotWritable;
    case ENOENT:
        return Cause::Missing;
    case ENOTDIR:
        return Cause::NotAFolder;
    default:
        return Cause::Other;
    }
}

QString FileFailure::text() const
{
    const QString where = QDir::toNativeSeparators(folder);
    switch (cause()) {
    case Cause::DiskFull:
        return tr("The disk is full: there is no room left in the folder “%1”.").arg(where);
    case Cause::NotWritable:
        // Read-only media share the cause but get their own sentence.
        return error == EROFS ? tr("The folder “%1” is on a disk that is read-only.").arg(where)
                              : tr("The folder “%1” cannot be written to.").arg(where);
    case Cause::Missing:
        return tr("The folder “%1” is missing.").arg(where);
    case Cause::NotAFolder:
        return tr("“%1” is not a folder, but a folder is needed there.").arg(where);
    case Cause::Other:
        break;
    }
    // Unclassified errors append the system's own description.
    return tr("The folder “%1” could not be written to: %2.")
        .arg(where, QString::fromLocal8Bit(std::strerror(error)));
}

void FileFailure::record(const QString& folder, int error)
{
    // A zero errno leaves any earlier failure in place.
    if (error == 0)
        return;
    const QString clean = QDir::cleanPath(folder);
    // For ENOTDIR the entry blocking the path is named instead of the folder.
    lastFailure = FileFailure{error == ENOTDIR ? entryInTheWay(clean) : clean, error};
}

void FileFailure::recordForFile(const QString& path, int error)
{
    record(QFileInfo(path).absolutePath(), error);
}

void FileFailure::clear()
{
    lastFailure.reset();
}

std::optional<FileFailure> FileFailure::take()
{
    // Returns the failure and resets it in one step, so it is shown once.
    return std::exchange(lastFailure, std::nullopt);
}

QString FileFailure::withCause(const QString& text)
{
    return withCause(text, take());
}

QString FileFailure::withCause(const QString& text, const std::optional<FileFailure>& failure)
{
    if (!failure)
        return text;
    // Empty text gives just the failure's sentence.
    return text.isEmpty() ? failure->text() : text + QStringLiteral("\n\n") + failure->text();
}

bool FileFailure::makeFolders(const QString& path)
{
    // Made absolute and clean so the recursion ends at the root, whose parent is itself.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info {};
    if (::stat(QFile::encodeName(clean).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        record(clean, ENOTDIR); // something else stands where the folder must be
        return false;
    }
    const QString parent = QFileInfo(clean).absolutePath();
    // Parents are made first, from the top down.
    if (parent != clean && !makeFolders(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) != 0) {
        // The folder appeared between the stat and the mkdir and is treated as made.
        if (errno == EEXIST)
            return true;
        // Named against the parent, where the new entry could not be written.
        record(parent, errno);
        return false;
    }
    FaultPoint::note(FaultPoint::Event::MadeFolder, clean);
    // A folder not yet in its parent's entries on the disk takes whatever is put in it with it
    // at a power cut: it is there before anything rests on it.
    return FileCopy::syncFolder(parent);
}

bool FileFailure::canWriteIn(const QString& folder)
{
    // Making an entry needs both write and search permission on the folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return true;
    record(folder, errno);
    return false;
}

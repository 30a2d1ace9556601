/*
 * Carries out the steps of a copy on this computer's disk and reports each as a CopyStep. Renames,
 * removals, new folders and file copies run inside FaultPoint::step, so the tests can cut a run at
 * any of them. The LocalSteps functions answer true or false for callers outside a transfer, while
 * LocalCopySide passes its results through stepOf. CopySide's defaults build existence and a
 * size-only wholeness check on files(). LocalCopySide proves copies with CopyProof under its rule
 * and source mapping instead.
 */
#include "CopySide.h"

#include "CopyProof.h"
#include "FaultPoint.h"
#include "FileCopy.h"
#include "FileFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Checked before `ok`, so a step that succeeded after the fault point tripped answers Stopped too.
CopyStep stepOf(bool ok)
{
    // Once the process counts as ended, the run must not go on as after a mere failure.
    if (FaultPoint::tripped())
        return CopyStep::Stopped;
    return ok ? CopyStep::Done : CopyStep::Failed;
}

using LocalSteps::present;

} // namespace

namespace LocalSteps {

bool present(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::exists follows links, so a dangling link reads as absent; isSymLink still sees it
    // as holding the name.
    return info.exists() || info.isSymLink();
}

bool rename(const QString& from, const QString& to)
{
    return FaultPoint::step([&] { return FileCopy::renameDurably(from, to); });
}

bool remove(const QString& path)
{
    // Nothing there counts as removed, so a repeated call on a path already gone succeeds.
    if (!present(path))
        return true;
    return FaultPoint::step([&] {
        const QFileInfo info(path);
        // A link to a folder goes through QFile::remove, which removes the link and never empties
        // the folder it points at.
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                               : QFile::remove(path);
        if (removed)
            FaultPoint::note(FaultPoint::Event::Removed, path);
        // The removal counts only once the parent folder's entry change is synced.
        return removed && FileCopy::syncFolder(info.absolutePath());
    });
}

bool makeFolder(const QString& path)
{
    return FaultPoint::step([&] {
        // Unlike QDir::mkpath, this fails when the path exists or its parent is missing, and the
        // errno is recorded for the path.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            FileFailure::recordForFile(path, errno);
            return false;
        }
        FaultPoint::note(FaultPoint::Event::MadeFolder, path);
        return true;
    });
}

bool writeFile(const QString& from, const QString& to, FileCopy::Modes modes)
{
    if (!FaultPoint::step([&] { return FileCopy::copyFile(from, to, modes); }))
        return false;
    if (FileCopy::flushTree(to))
        return true;
    // The copy is removed again when its flush fails, before answering false.
    remove(to);
    return false;
}

} // namespace LocalSteps

CopyStep CopySide::exchange(const QString&, const QString&)
{
    return CopyStep::Failed;
}

QString CopySide::join(const QString& folder, const QString& name)
{
    // Gives "a/b" for both "a" and "a/" with "b", never a double slash.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

CopyStep CopySide::isWhole(const QString& path, const QList<CopyFile>& expected, bool& whole)
{
    whole = false;
    QList<CopyFile> found;
    bool exists = false;
    const CopyStep s = files(path, found, exists);
    // Only names and sizes are compared with the record; an empty record is never whole.
    if (s == CopyStep::Done)
        whole = exists && CopyProof::holdsAll(found, expected);
    return s;
}

CopyStep CopySide::exists(const QString& path, bool& exists)
{
    QList<CopyFile> ignored;
    return files(path, ignored, exists);
}

CopyStep CopySide::flush(const QString& path)
{
    Q_UNUSED(path)
    return CopyStep::Done;
}

LocalCopySide LocalCopySide::mirroring(const QString& source)
{
    const bool single = QFileInfo(source).isFile();
    return LocalCopySide(CopyProof::Whole::Mirror, [source, single](const QString& path) {
        // A file source answers itself for any path; a folder source gets the copy's relative path
        // joined on, so "x/database.db" maps to source + "/x/database.db".
        return single ? source : CopySide::join(source, path);
    });
}

CopyStep LocalCopySide::files(const QString& path, QList<CopyFile>& files, bool& exists)
{
    exists = present(path);
    files = exists ? CopyProof::filesOf(path) : QList<CopyFile>();
    return CopyStep::Done;
}

CopyStep LocalCopySide::exists(const QString& path, bool& exists)
{
    exists = present(path);
    return CopyStep::Done;
}

CopyStep LocalCopySide::isWhole(const QString& path, const QList<CopyFile>& expected, bool& whole)
{
    whole = CopyProof::isWhole(path, expected, rule_, sourceOf_);
    return CopyStep::Done;
}

CopyStep LocalCopySide::makeFolder(const QString& path)
{
    return stepOf(LocalSteps::makeFolder(path));
}

CopyStep LocalCopySide::rename(const QString& from, const QString& to)
{
    // A folder's rename must not land inside an existing one: the target must be free.
    return stepOf(FaultPoint::step([&] { return FileCopy::renameDurably(from, to); }));
}

CopyStep LocalCopySide::exchange(const QString& a, const QString& b)
{
    return stepOf(FaultPoint::step([&] { return FileCopy::exchangeDurably(a, b); }));
}

CopyStep LocalCopySide::remove(const QString& path)
{
    if (!present(path))
        return FaultPoint::tripped() ? CopyStep::Stopped : CopyStep::Done;
    // File by file, deepest first, each removal a step of its own, as a kill can cut it anywhere.
    namespace fs = std::filesystem;
    const fs::path top(QFile::encodeName(path).toStdString());
    std::error_code code;
    std::vector<fs::path> entries;
    // symlink_status keeps a link to a folder from being descended. An iteration error ends the
    // loop and fails the step before anything is removed.
    if (fs::is_directory(fs::symlink_status(top, code)))
        for (auto it = fs::recursive_directory_iterator(top, code);
             !code && it != fs::recursive_directory_iterator(); it.increment(code))
            entries.push_back(it->path());
    if (code)
        return stepOf(false);
    // In descending order a child such as "t/a/f" comes before its parent "t/a", so each folder is
    // already empty when removed; the top goes last.
    std::sort(entries.begin(), entries.end(), std::greater<>());
    entries.push_back(top);
    for (const fs::path& entry : entries)
        if (!FaultPoint::step([&] {
                if (!fs::remove(entry, code) || code)
                    return false;
                FaultPoint::note(FaultPoint::Event::Removed, QFile::decodeName(entry.c_str()));
                return true;
            }))
            return stepOf(false);
    // On the disk before the step that follows: a record cleared after it must never outlive
    // the removal, or a copy set aside would come back with nothing to explain it.
    return stepOf(FileCopy::syncFolder(QFileInfo(path).absolutePath()));
}

CopyStep LocalCopySide::put(const QString& localFile, const QString& path)
{
    return stepOf(FaultPoint::step([&] { return FileCopy::copyFile(localFile, path); }));
}

CopyStep LocalCopySide::get(const QString& path, const QString& localFile)
{
    // Both ends are files of this computer, so get is put with its arguments swapped.
    return put(path, localFile);
}

CopyStep LocalCopySide::flush(const QString& path)
{
    return stepOf(FileCopy::flushTree(path));
}

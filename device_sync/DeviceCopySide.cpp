/*
 * Carries out the copy operations on the device through the FTP session and turns each FtpResult
 * into a CopyStep of Done, Failed or Stopped. Reads go through list(), which keeps folder listings
 * until the session's count of changes moves, so several lookups in one folder reuse one listing.
 * Every command that changes the device goes through change(), which runs it as a FaultPoint step.
 * files() walks a copy's folders, up to kDeepest levels, into sorted relative paths with sizes.
 * Removal falls back to emptying a folder when the server refuses to remove it whole.
 */
#include "DeviceCopySide.h"

#include "FaultPoint.h"
#include "FtpSession.h"

#include <algorithm>

namespace {

// A bundle is two levels deep; deeper trees are no copy of ours.
constexpr int kDeepest = 4;

// A tripped fault point outranks the result: even a command that succeeded then reports Stopped,
// so the caller halts instead of going on.
CopyStep stepOf(const FtpResult& result)
{
    if (FaultPoint::tripped() || result == FtpResult::Stopped)
        return CopyStep::Stopped;
    return result.ok() ? CopyStep::Done : CopyStep::Failed;
}

// A change on the device: refused once the process counts as ended, counted when it took effect.
template <class Command> CopyStep change(Command&& command)
{
    // Starts as Failed, so if the command is never run the step reports Failed, or Stopped when
    // the fault point has tripped.
    FtpResult result(FtpResult::Failed);
    FaultPoint::step([&] {
        result = command();
        return result.ok();
    });
    return stepOf(result);
}

// Drops trailing slashes, then splits off the last name: "a/b/" gives ("a", "b"), "/x" gives ("/",
// "x"), "name" gives an empty parent, and a lone "/" gives ("/", "").
std::pair<QString, QString> split(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QString(), trimmed};
    return {slash == 0 ? QStringLiteral("/") : trimmed.left(slash), trimmed.mid(slash + 1)};
}

} // namespace

FtpReply<QList<RemoteDirEntry>> DeviceCopySide::list(const QString& path)
{
    // The cache holds only for the change count it was taken at; any change made through the
    // session since then discards every listing, not only the changed folder's.
    if (listedAt_ != ftp_.changesMade()) {
        listings_.clear();
        listedAt_ = ftp_.changesMade();
    }
    // A cached listing is returned as Done without asking the server.
    if (const auto found = listings_.constFind(path); found != listings_.constEnd())
        return {FtpResult(FtpResult::Done), *found};
    auto listed = ftp_.list(path);
    // Only successful listings are cached, so a failed one is tried again on the next call.
    if (listed.ok())
        listings_.insert(path, listed.value);
    return listed;
}

// Appends each regular file under `path` as a path relative to the copy's root and descends into
// subfolders while depth is below kDeepest; deeper folders, other entry types and names that fail
// isSafeEntryName are skipped.
CopyStep DeviceCopySide::listFolder(const QString& path, const QString& prefix, int depth,
                                    QList<CopyFile>& files)
{
    const auto listed = list(path);
    if (!listed.ok())
        return stepOf(listed);
    for (const RemoteDirEntry& entry : listed.value) {
        if (!isSafeEntryName(entry.name))
            continue;
        const QString relative =
            prefix.isEmpty() ? entry.name : prefix + QLatin1Char('/') + entry.name;
        if (entry.type == RemoteDirEntry::RegularFile) {
            files.append({relative, entry.size});
        } else if (entry.type == RemoteDirEntry::Folder && depth < kDeepest) {
            // The first Failed or Stopped from a subfolder ends the walk, leaving in `files`
            // whatever was appended before it.
            const CopyStep s = listFolder(join(path, entry.name), relative, depth + 1, files);
            if (s != CopyStep::Done)
                return s;
        }
    }
    return CopyStep::Done;
}

// A path with no slash is looked up in the listing of "."; a name missing from the listing gives
// Done with `entry` empty, so only a failed listing reports an error.
CopyStep DeviceCopySide::entryOf(const QString& path, std::optional<RemoteDirEntry>& entry)
{
    entry.reset();
    const auto [parent, name] = split(path);
    const auto listed = list(parent.isEmpty() ? QStringLiteral(".") : parent);
    if (!listed.ok())
        return stepOf(listed);
    const auto found =
        std::find_if(listed.value.cbegin(), listed.value.cend(),
                     [&name = name](const RemoteDirEntry& e) { return e.name == name; });
    if (found != listed.value.cend())
        entry = *found;
    return CopyStep::Done;
}

CopyStep DeviceCopySide::files(const QString& path, QList<CopyFile>& files, bool& exists)
{
    const auto sorted = [&files](CopyStep s) {
        std::sort(files.begin(), files.end(),
                  [](const CopyFile& a, const CopyFile& b) { return a.path < b.path; });
        return s;
    };
    // A copy is mostly a folder, which its own listing shows to be there (the server enters it
    // first): only what is no folder costs the listing of its parent too.
    files.clear();
    exists = false;
    // Depth starts at 1 for the copy's own folder. A Stopped walk ends here with exists false, as
    // only Done proves the copy is there.
    CopyStep s = listFolder(path, QString(), 1, files);
    if (s != CopyStep::Failed) {
        exists = s == CopyStep::Done;
        return sorted(s);
    }
    // The failed walk may have appended files; they are dropped before the parent's listing
    // decides what `path` is.
    files.clear();
    std::optional<RemoteDirEntry> entry;
    const CopyStep found = entryOf(path, entry);
    exists = entry.has_value();
    // Nothing at `path`: Done with exists false and no files.
    if (found != CopyStep::Done || !entry)
        return found;
    if (entry->type == RemoteDirEntry::RegularFile) {
        // A single file is listed under its own name rather than a relative path.
        files.append({entry->name, entry->size});
        return CopyStep::Done;
    }
    // An entry that is neither file nor folder counts as existing with no files.
    if (entry->type != RemoteDirEntry::Folder)
        return CopyStep::Done;
    // A folder whose first walk failed is walked once more, now that its parent's listing shows it
    // is there.
    return sorted(listFolder(path, QString(), 1, files));
}

CopyStep DeviceCopySide::exists(const QString& path, bool& exists)
{
    std::optional<RemoteDirEntry> entry;
    const CopyStep s = entryOf(path, entry);
    exists = entry.has_value();
    return s;
}

CopyStep DeviceCopySide::makeFolder(const QString& path)
{
    const auto [parent, name] = split(path);
    return change(
        [this, &name = name, &parent = parent] { return ftp_.makeDirectory(name, parent); });
}

CopyStep DeviceCopySide::rename(const QString& from, const QString& to)
{
    return change([&] { return ftp_.rename(from, to); });
}

// When the plain remove fails, the folder is emptied entry by entry, subfolders recursively, and
// then removed again; past kDeepest levels the failure stands.
CopyStep DeviceCopySide::removeFolder(const QString& path, int depth)
{
    // Servers that remove only empty folders get the contents removed first.
    CopyStep s = change([&] { return ftp_.removeDirectory(path); });
    if (s != CopyStep::Failed || depth > kDeepest)
        return s;
    const auto listed = list(path);
    if (!listed.ok())
        return stepOf(listed);
    for (const RemoteDirEntry& entry : listed.value) {
        // An entry whose name fails isSafeEntryName cannot be removed here, so the folder cannot
        // be emptied and the removal ends as Failed.
        if (!isSafeEntryName(entry.name))
            return CopyStep::Failed;
        const QString inner = join(path, entry.name);
        // Anything that is not a folder is removed as a file.
        s = entry.type == RemoteDirEntry::Folder ? removeFolder(inner, depth + 1)
                                                 : change([&] { return ftp_.removeFile(inner); });
        if (s != CopyStep::Done)
            return s;
    }
    return change([&] { return ftp_.removeDirectory(path); });
}

CopyStep DeviceCopySide::remove(const QString& path)
{
    std::optional<RemoteDirEntry> entry;
    const CopyStep found = entryOf(path, entry);
    if (found != CopyStep::Done)
        return found;
    // Nothing at that path counts as removed, unless the fault point has tripped, which reports
    // Stopped as change() would.
    if (!entry)
        return FaultPoint::tripped() ? CopyStep::Stopped : CopyStep::Done;
    if (entry->type == RemoteDirEntry::Folder)
        return removeFolder(path, 1);
    return change([&] { return ftp_.removeFile(path); });
}

CopyStep DeviceCopySide::put(const QString& localFile, const QString& path)
{
    return change([&] { return ftp_.upload(localFile, path); });
}

CopyStep DeviceCopySide::get(const QString& path, const QString& localFile)
{
    // The file lands on this computer: a write there like any other.
    return change([&] { return ftp_.download(path, localFile); });
}

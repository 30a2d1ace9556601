#pragma once

#include <QString>

#include <optional>

// Why a write to the disk failed and in which folder, as the system said it (an errno), so that
// an alert can tell the person what to mend. A failing write records itself on its own thread,
// the way errno does; whoever shows the failure takes it, after clearing before the attempt so
// that an older failure is never shown for a newer one.
struct FileFailure {
    enum class Cause { DiskFull, NotWritable, Missing, NotAFolder, Other };

    QString folder;
    int error = 0;

    Cause cause() const;
    // One sentence naming the cause and the folder.
    QString text() const;

    // Records the failure of a write in `folder` with the system's `error`; 0 is ignored. When a
    // file stands in the folder's path, that file is what is named.
    static void record(const QString& folder, int error);
    // Records the failure of a write to the file `path` (its folder is named).
    static void recordForFile(const QString& path, int error);
    static void clear();
    // The failure recorded on this thread since the last clear(), and clears it.
    static std::optional<FileFailure> take();
    // `text` with the taken failure's sentence as a paragraph of its own, or `text` unchanged
    // when none was recorded.
    static QString withCause(const QString& text);
    // The same with a failure taken on another thread (a worker's) and carried here.
    static QString withCause(const QString& text, const std::optional<FileFailure>& failure);

    // Makes `path` and its missing parents, each one made on the disk (its parent's entries
    // flushed) before the next; on failure records the folder that could not be made or
    // flushed, or the existing entry that is no folder.
    static bool makeFolders(const QString& path);
    // Whether a file can be made in `folder`; records why not.
    static bool canWriteIn(const QString& folder);
};

#pragma once

#include <QString>

#include <functional>

// Copies of files and folder trees that stay fast in bulk. A copy is not durable by itself: the
// caller makes the whole tree durable once with makeDurable() before renaming it into place,
// instead of paying one flush per file.
namespace FileCopy {

// Copies the regular file `from` to `to`, which must not exist, keeping its permission bits.
// A failed copy leaves nothing at `to`.
bool copyFile(const QString& from, const QString& to);

// Gives the regular file `from` a second name `to` (which must not exist) when both are on one
// file system and the file is the user's own, readable and writable by them: one link instead
// of a new file and its bytes. Otherwise copies it as copyFile does. Only for files that are
// replaced whole, never written in place: a change in place would show under both names.
bool shareFile(const QString& from, const QString& to);

// Copies the folder or file `source` to `target`, which must not exist. Links are skipped.
// Several files are copied at once; `stopped` is asked between files, and a stop ends the copy
// (false). On failure what was copied is left for the caller, who owns `target`.
bool copyTree(const QString& source, const QString& target,
              const std::function<bool()>& stopped = {});

// Writes everything the file system holding `path` has in memory to disk.
bool makeDurable(const QString& path);

// Writes the entries of `folder` (names made, renamed or removed in it) to disk.
bool syncFolder(const QString& folder);

} // namespace FileCopy

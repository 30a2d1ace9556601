#pragma once

#include <QString>

#include <functional>

// Copies of files and folder trees that stay fast in bulk. A copy is not durable by itself: the
// caller makes the whole tree durable once with makeDurable() before renaming it into place,
// instead of paying one flush per file.
namespace FileCopy {

// The permission bits a copy gets. Kept: the source's read, write and execute bits, the owner's
// read and write always. FromUmask: what the person's umask gives a new file, for files that
// come from outside. Never the set-user-ID, set-group-ID or sticky bits.
enum class Modes { Kept, FromUmask };

// Copies the regular file `from` to `to`, which must not exist. A failed copy leaves nothing
// at `to`.
bool copyFile(const QString& from, const QString& to, Modes modes = Modes::Kept);

// Gives the regular file `from` a second name `to` (which must not exist) when both are on one
// file system and the file is the user's own, readable and writable by them: one link instead
// of a new file and its bytes. Otherwise copies it as copyFile does. Only for files that are
// replaced whole, never written in place: a change in place would show under both names.
bool shareFile(const QString& from, const QString& to);

// Copies the folder or file `source` to `target`, which must not exist. Links are skipped.
// Several files are copied at once; `stopped` is asked between files, and a stop ends the copy
// (false). On failure what was copied is left for the caller, who owns `target`.
bool copyTree(const QString& source, const QString& target,
              const std::function<bool()>& stopped = {}, Modes modes = Modes::Kept);

// Writes everything the file system holding `path` has in memory to disk.
bool makeDurable(const QString& path);

// Writes the entries of `folder` (names made, renamed or removed in it) to disk.
bool syncFolder(const QString& folder);

// Writes the file or folder tree `path` to disk: every file's bytes, every folder's entries, and
// its own entry in its parent, all at once. What a copy does before it is renamed into place.
bool flushTree(const QString& path);

// Renames `from` to the free name `to` and writes both parents' entries to disk, so that the
// rename outlives a power cut before anything rests on it.
bool renameDurably(const QString& from, const QString& to);
// `a` and `b`, both existing, trade places in one step (no moment without either name), and
// both parents' entries are written to disk. False, with nothing changed, where the file system
// cannot do it.
bool exchangeDurably(const QString& a, const QString& b);

} // namespace FileCopy

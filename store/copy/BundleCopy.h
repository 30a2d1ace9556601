#pragma once

#include "FileCopy.h"

#include <QString>

#include <functional>

// A bundle copied on someone's behalf (an export, a duplicate) or arriving from outside (an
// import): the source is only read, and only what the copy needs travels.
namespace BundleCopy {

enum class Result { Copied, Failed, Stopped, NoSpace };

struct Options {
    FileCopy::Modes modes = FileCopy::Modes::Kept;
    // Asked between files.
    std::function<bool()> stopped;
};

// Copies the bundle folder `source` to the new folder `target`: its `database.db` (with what
// its write-ahead log or a hot journal beside it holds or undoes, resolved by SQLite in the
// copy, never in the source) and, of the regular files of its `images`, those its records name
// (every one when its records cannot be read). Nothing else travels: no link, no other file, no
// set-user-ID bit. Refused (NoSpace) before the pictures are copied when they would not fit in the
// free space where `target` is. A copy that does not end Copied leaves nothing at `target`. Not
// flushed: the caller makes the copy durable before it renames it into place.
Result copy(const QString& source, const QString& target, const Options& options = {});

} // namespace BundleCopy

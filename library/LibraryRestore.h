#pragma once

#include "FileFailure.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The file work of a Dropbox restore, without widgets: the bundles of a downloaded backup take
// the place of the whole library folder at once (RestoreSwap), so that a failure, or the program
// ended at any moment, leaves either every old bundle or every restored one.
namespace LibraryRestore {

struct Result {
    bool ok = false;
    // Bundles that hold more than the program puts in a bundle's file; nothing was changed.
    QStringList foreign;
    // Why a write failed and where, when that ended the restore.
    std::optional<FileFailure> failure;
    bool restored() const { return ok; }
};

// Restores the entries of `downloaded` into `databases`; `rescueParent` is where a dated folder
// takes a set-aside library that no record explains. For a worker thread.
Result restore(const QString& downloaded, const QString& databases, const QString& rescueParent,
               const std::function<bool()>& stopped = {});

} // namespace LibraryRestore

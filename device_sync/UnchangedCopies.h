#pragma once

#include "SyncBase.h"

#include <QString>

// Whether two copies of one database still hold just what they held when they last met: then
// a sync has nothing to merge and nothing to write to either side, and both keep the sync date
// of that meeting, which is the base's.
namespace UnchangedCopies {

// The two bundles hold the same files, byte for byte (but for SQLite's own count of the writes
// to a database file), with no journal of a write under way, and `here`'s records, fields,
// groups and dates are `base`'s.
bool sameAsBase(const QString& hereBundle, const QString& otherBundle, const SyncBase& base);

} // namespace UnchangedCopies

#pragma once

#include "CopyJournal.h"

#include <QString>

// What becomes of a copy left in a folder of this computer under a staged name ("<name>_temp")
// or a set-aside one ("<name>_temp2"): the one rule every folder's clean-up follows. A staged
// copy takes its final name only when it is proven whole against its record and that name is
// free; any other staged copy goes (a half copy is no copy). A set-aside copy was the whole copy
// under its name: it gets that name back when the name is free, and goes otherwise.
//
// In a folder of databases (given a `rescueParent`) no database that may be the last copy goes:
// a staged bundle without a record whose name is free may be the whole copy an older run set
// aside. Its database passing the quick check, it gets its name back; failing it, it is kept
// aside in a dated folder of `rescueParent`, where the backup list shows it. A copy beside a
// bundle whose database fails the check is kept too.
namespace LeftoverCopies {

enum class Outcome { NotLeftover, Renamed, Removed, Kept, KeptAside };

// The final name of a staged or set-aside copy's name; empty for any other name.
QString finalNameOf(const QString& name);

// Settles the entry `name` of `folder`. Kept: it could not be moved or removed, or is kept
// where it is. KeptAside: it was moved into a dated folder of `rescueParent` (`keptAt`).
Outcome settle(const QString& folder, const QString& name,
               const CopyJournal& journal = CopyJournal(), const QString& rescueParent = {},
               QString* keptAt = nullptr);

// Settles the leftovers of a folder other computers' copies reach too (the cloud folder), whose
// records are on those computers and whose files their clients deliver in any order: a copy is
// named only when its database is there and sound, a sound copy set aside takes its name back
// from one that is not, nothing whole is removed, and a copy that is not proven is left where
// it is (it may still be arriving).
void settleShared(const QString& folder);

// Moves `path` into a new dated folder of `parent` (as `name` there, or as the folder itself
// when `name` is empty), as a backup is named. The path it got, or empty on failure.
QString keepAside(const QString& path, const QString& parent, const QString& name = {});

} // namespace LeftoverCopies

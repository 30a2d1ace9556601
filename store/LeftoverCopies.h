#pragma once

#include "CopyJournal.h"

#include <QString>

// What becomes of a copy left in a folder of this computer under a staged name ("<name>_temp")
// or a set-aside one ("<name>_temp2"): the one rule every folder's clean-up follows. A staged
// copy takes its final name only when it is proven whole against its record and that name is
// free; any other staged copy goes (a half copy is no copy). A set-aside copy was the whole copy
// under its name: it gets that name back when the name is free, and goes otherwise.
namespace LeftoverCopies {

enum class Outcome { NotLeftover, Renamed, Removed, Kept };

// The final name of a staged or set-aside copy's name; empty for any other name.
QString finalNameOf(const QString& name);

// Settles the entry `name` of `folder`. Kept: it could not be moved or removed.
Outcome settle(const QString& folder, const QString& name,
               const CopyJournal& journal = CopyJournal());

} // namespace LeftoverCopies

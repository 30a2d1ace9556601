#pragma once

#include "CopyJournal.h"
#include "FileCopy.h"

#include <QString>

#include <functional>

// Copies a run keeps for a while outside the folders of databases: a backup downloaded before it
// is restored, a file downloaded to be imported, a template read through a private copy. Each is
// recorded before it is made and goes with its record once its run is done with it; what a run
// cut short left is removed by the recovery at the next start. None is the only copy of
// anything: its source stays where it came from.
namespace TemporaryCopies {

// Makes a new private folder "cardexo-<name>-<random>" in `parent` (the system's temporary
// folder when empty), recorded in `journal` when the journal's data folder exists (a program run
// without one, the build's template maker, has no recovery to tell). Empty on failure.
QString make(const QString& name, const CopyJournal& journal = CopyJournal(),
             const QString& parent = {});
// The same as a hidden folder ".cardexo-<name>-<random>" in `parent`, for a copy staged beside
// the place it is then renamed to: a library never lists it, and the recovery removes it as any
// other.
QString makeHidden(const QString& name, const QString& parent,
                   const CopyJournal& journal = CopyJournal());
// Copies the regular file `from` to the free name `to` in a folder of the program (a template
// into the templates): written and flushed in a hidden folder beside `to` (makeHidden), then
// renamed into place with both folders flushed, so that nothing half stands under `to` and what
// does outlives a power cut. `accept`, given, is asked about the staged copy before it is
// placed: Refused when it answers false. Nothing is left but what was placed.
enum class FilePlaced { Placed, Refused, Failed };
FilePlaced placeFile(const QString& from, const QString& to,
                     const CopyJournal& journal = CopyJournal(),
                     FileCopy::Modes modes = FileCopy::Modes::Kept,
                     const std::function<bool(const QString& staged)>& accept = {});
// Removes a folder make() or makeHidden() gave, then its record. False when the folder is still
// there; its record then stays for the recovery.
bool remove(const QString& folder, const CopyJournal& journal = CopyJournal());
// At start: every temporary copy that runs cut short left behind goes with its record.
void removeLeftovers(const CopyJournal& journal = CopyJournal());
// At start, once the journal is settled: every entry of `folder`, a folder the program stages
// its own copies in (a sync's downloads and merged copies), that no open record names. None of
// them is the last copy of anything then: a copy a record still rests on is named by it.
void clearStagingFolder(const QString& folder, const CopyJournal& journal = CopyJournal());

} // namespace TemporaryCopies

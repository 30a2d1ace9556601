#pragma once

#include "CopyJournal.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Puts a restored set in place of a whole folder of this computer (the databases, the
// templates). The set is copied beside the folder ("<folder>_temp") under a record of what it
// must hold, proven whole against that record, and only then swapped in; the old folder waits as
// "<folder>.replaced" until the new one is proven in place. Cut short at any moment, recover()
// at the next start leaves either the whole old set or the whole new one.
namespace RestoreSwap {

enum class Result { Restored, Failed, Stopped };

struct Request {
    CopyKind kind = CopyKind::ComputerRestore;
    QString source;      // the folder holding the new set
    QStringList entries; // the entries of `source` that make the set
    QString live;        // the folder replaced
    // A set-aside folder that no record explains is moved into a dated folder here, never
    // deleted: it may be the only copy of the person's data.
    QString rescueParent;
    // Asked between files while the set is copied; the swap itself is never cut short.
    std::function<bool()> stopped;
    // Told once the new set stands whole beside the old one, as the swap begins.
    std::function<void()> swapping;
};

// For a worker thread.
Result run(const Request& request, const CopyJournal& journal = CopyJournal());

// At start, before anything reads `folders`: each restore a run left under way is finished
// when its new set stands whole, else undone; leftovers no record explains are settled as
// run() would (a staged copy goes, a set-aside folder is rescued into `rescueParent`).
void recover(const QStringList& folders, const QString& rescueParent,
             const CopyJournal& journal = CopyJournal());

// The files the entries of `folder` hold, paths relative to `folder`.
QList<CopyFile> filesOfEntries(const QString& folder, const QStringList& entries);
// `folder` holds all of `expected` (database files passing the quick check); a record of no
// files is held by an existing folder without files.
bool holdsSet(const QString& folder, const QList<CopyFile>& expected);

} // namespace RestoreSwap

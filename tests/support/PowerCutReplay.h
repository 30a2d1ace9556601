#pragma once

#include "CopyJournal.h"
#include "CopySide.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

// A run replayed as a power cut would leave it after each of its file operations in turn,
// unflushed bytes lost or cut short (PowerCutDisk): the recovery at the next start must leave
// every database whole in its old or its new version (in its new one once the run has ended
// and the program quit), the next run must end where an uncut one ends, and nothing may be left
// over. The journal's folder is made by the run, as at a first start.
namespace powercut {

using Snapshot = QMap<QString, QByteArray>; // relative path -> bytes

struct RunKind {
    const char* name;
    // What stands before the run, under the root.
    std::function<void(const QString& root)> setup;
    // The run, its copies made on `side` (a durable side unless the test asks otherwise).
    std::function<bool(const QString& root, const CopyJournal&, LocalCopySide& side)> run;
    // The folders holding a database, relative to the root: each must end as it was before the
    // run or as an uncut run leaves it.
    QStringList watched;
    // What else the run promises of the disk after any cut: what breaks it, or nothing.
    std::function<QString(const QString& root)> promise = {};
};

inline void PrintTo(const RunKind& kind, std::ostream* os)
{
    *os << kind.name;
}

struct Replay {
    int states = 0;
    QStringList failures;
};

// A bundle of `rows` rows of `text` and one picture.
void makeCutBundle(const QString& bundle, int rows, const char* text);

// What the program does at its start, before anything reads the folders under `root`
// ("Databases", "Backups/Mac") and the system's temporary folder.
void recoverAtStart(const QString& root, const CopyJournal& journal);

// Runs `kind` once recorded (its journal under the root), then replays every power cut of it.
Replay replay(
    const RunKind& kind, const std::function<std::unique_ptr<LocalCopySide>()>& sideFor = [] {
        return std::make_unique<LocalCopySide>();
    });

// Replays `kind` and expects every state it leaves to pass; tells the number of states.
Replay expectOutlives(const RunKind& kind);

// The order a copy followed before it was made durable: nothing flushed before its rename,
// nothing after. Kept to show that the replay finds what it costs.
class UnflushedSide : public LocalCopySide {
public:
    CopyStep flush(const QString&) override { return CopyStep::Done; }
    CopyStep rename(const QString& from, const QString& to) override;
};

// A test name from a run kind's name.
std::string testNameOf(const RunKind& kind);

} // namespace powercut

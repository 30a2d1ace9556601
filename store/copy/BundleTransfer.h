#pragma once

#include "CopyJournal.h"
#include "CopySide.h"

#include <QString>

#include <functional>
#include <future>

// The one way a copy goes between two places (the device, the cloud folder, this computer's
// databases and backups): what it must hold is recorded in the journal before it starts, it is
// written under its staging name (or straight under its final name once the copy it replaces is
// set aside), and it is renamed into place, or the copy set aside removed, only once it is proven
// whole against that record. A cut-off copy is finished or undone by settle() from its record,
// at the next start of a run or of the program.
class BundleTransfer {
public:
    // `source` and `target` outlive the transfer; at least one of them is local.
    BundleTransfer(const CopyJournal& journal, CopySide& source, CopySide& target);

    // Asked between files: a stop leaves the rest to settle().
    void setStopped(std::function<bool()> stopped) { stopped_ = std::move(stopped); }
    // A copy placed whole leaves the one it replaced under its set-aside name, its record still
    // open, for dropAside() once nobody waits for the removal. A run cut short meanwhile leaves
    // it to settle(), which then removes only that copy, whatever became of the one in place.
    void setDropAsideLater(bool later) { dropAsideLater_ = later; }
    // Told before each file: its path in the copy, the files done and their number.
    void setProgress(std::function<void(const QString&, int, int)> progress)
    {
        progress_ = std::move(progress);
    }

    // Copies the file or folder `record.from` of the source side to `record.to` of the target
    // side. `record.files` is read from the source when empty. With a `staging` name the copy is
    // built there and renamed into place; an existing copy at `to` is then set aside under
    // `aside` first (no `aside`: `to` must be free). Without one, `aside` is required: the copy
    // at `to` is set aside and the new one written straight under `to`. The copy set aside goes
    // once the new one is proven whole. On failure what was under way is settled at once: the
    // copy that stood is back under its name. Done only when the new copy stands proven.
    CopyStep copy(CopyRecord& record);
    // The first half of copy(): the copy is written under `record.staging` and proven there;
    // its record stays open for placeStaged(). Several copies that must replace a set together
    // are staged first, then their records get the stage committed() (the set will replace the
    // old one: recovery then finishes them), then each is placed.
    CopyStep stage(CopyRecord& record);
    // Puts the copy already written at `record.staging` of the target side in place of
    // `record.to` by renames alone, in the same way; `record.files` is read from it when empty.
    // A copy its writer already made durable (every file and entry on the disk since it was
    // last written) is not flushed again: that would cost a flush per file for nothing. One
    // stage() wrote, or one its writer made durable and the caller proved whole against
    // `record.files` by the target side's own rule since, is not proven again either.
    enum class Staged { Unflushed, Durable, Proven };
    CopyStep placeStaged(CopyRecord& record, Staged staged = Staged::Unflushed);
    // Gives up a copy stage() wrote before anything was set aside for it: only the staged copy
    // goes. Done when it is gone and its record cleared; else the record stays for settle().
    CopyStep unstage(const CopyRecord& record);
    static QString committed() { return QStringLiteral("committed"); }

    // Finishes or undoes the copy `record` describes on `side` (where its to, staging and aside
    // are): a copy proven whole at `to` stays and what was set aside goes; else a copy set aside
    // is put back in place of what stands at `to`; else a staging copy proven whole is renamed
    // into a free `to` (for a committed record, in place of what stands there); anything else
    // at staging goes. A copy set aside or standing whole is
    // never removed unless a whole one stands at `to`. Done when the record may be cleared.
    static CopyStep settle(const CopyRecord& record, CopySide& side);
    // Removes the copy that `record`, placed whole on `side`, set aside, and clears its record;
    // a record whose removal failed stays for settle().
    static CopyStep dropAside(const CopyJournal& journal, const CopyRecord& record, CopySide& side);

    // Settles every record of `kinds` left in `journal` by runs that did not finish, clearing
    // those that are settled. `sideFor` gives the side a record's copies are on, or nullptr to
    // leave that record for later. Done unless a side stopped.
    static CopyStep settleAll(const CopyJournal& journal, const QList<CopyKind>& kinds,
                              const std::function<CopySide*(const CopyRecord&)>& sideFor);

    // Settles every record of `kinds` (all when empty) whose copies are on this computer's disk:
    // what the program does at its start, before the library lists its databases. Backups are
    // proven by their sizes alone.
    static CopyStep settleThisComputer(const CopyJournal& journal,
                                       const QList<CopyKind>& kinds = {});

private:
    CopyStep copyFiles(const CopyRecord& record, const QString& into);
    bool step(CopyStep s);
    bool prepare(CopyRecord& record);
    // Whether the record prepare() wrote has reached the disk: waited for before anything is
    // written on the target side; the reads of the source meanwhile do not wait for the disk.
    bool recordOnDisk() const;
    bool writeStaging(const CopyRecord& record);
    // Whether the copy under `record.staging` is on the disk (flushed here unless `staged` says
    // its writer did) and whole.
    bool proveStaging(const CopyRecord& record, Staged staged);
    bool moveIntoPlace(const CopyRecord& record);
    // `proven`: the copy was proven whole before its last rename into place.
    CopyStep end(const CopyRecord& record, bool placed, bool proven);
    // Undoes a copy that failed before it got to its place: what was set aside comes back.
    static CopyStep rollBack(const CopyRecord& record, CopySide& side);

    const CopyJournal& journal_;
    CopySide& source_;
    CopySide& target_;
    std::function<bool()> stopped_;
    std::function<void(const QString&, int, int)> progress_;
    bool userStop_ = false;
    bool dropAsideLater_ = false;
    RecordOnDisk recordOnDisk_;
};

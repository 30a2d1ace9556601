#pragma once

#include "FileFailure.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <future>
#include <optional>

// One file a copy must hold: its path inside the copy ("/" separated) and its size in bytes.
struct CopyFile {
    QString path;
    qint64 size = 0;
    bool operator==(const CopyFile&) const = default;
};

// What kind of run a copy belongs to; stored by its short name.
enum class CopyKind {
    DeviceCopyUp,     // a database of this computer copied to the phone
    DeviceCopyDown,   // a database of the phone copied to this computer
    DeviceMergedSwap, // a merged copy put in place of the phone's
    DeviceRefresh,    // the phone's database file refreshed from this computer
    DeviceBackup,     // the phone's databases copied into a backup on this computer
    DeviceRestore,    // a backup copied onto the phone
    CloudCopyUp,      // a database copied to the cloud folder
    CloudCopyDown,    // a database of the cloud folder copied to this computer
    ComputerBackup,   // this computer's databases copied into a backup
    ComputerRestore,  // a backup of this computer put in place of its databases
    DropboxBackup,
    DropboxRestore,
    CloudBackup, // this computer's databases copied into a backup in the cloud folder
    MergedSwap,  // a merged copy put in place of this computer's
    Export,      // a database copied out to a place the person chose
    // A copy kept for a while outside the folders of databases (TemporaryCopies); never settled
    // as a copy, only removed.
    TemporaryCopy,
};

// Where a record's `to`, `staging` and `aside` are: on this computer's disk (its databases, its
// backups, the cloud folder), on the device, or in Dropbox.
enum class CopyPlace { ThisComputer, Device, Dropbox };

// What one copy under way must hold when it is whole, written before the copy starts.
struct CopyRecord {
    QString id; // given by CopyJournal::begin
    CopyKind kind = CopyKind::DeviceCopyUp;
    CopyPlace place = CopyPlace::ThisComputer;
    QString name;    // the copy: a database's name, or a backup's
    QString from;    // where it is copied from (a local path, or a location on the other side)
    QString to;      // its final place
    QString staging; // where it is written before it is renamed into place ("…_temp")
    QString aside;   // where the copy it replaces waits until it is proven ("…_old", ".replaced")
    QString stage;   // how far the run got, in the run's own words
    QList<CopyFile> files;
    QDateTime started;

    qint64 totalSize() const;
};

QString copyKindName(CopyKind kind);
std::optional<CopyKind> copyKindFromName(const QString& name);

// Whether a record written without waiting reached the disk, and when not, where and why: the
// flush runs on the journal's own thread, and its failure belongs to the run that waits for it.
struct RecordFlush {
    bool onDisk = false;
    std::optional<FileFailure> failure;

    // On the run's thread: whether the record is on the disk; when it is not, its failure is
    // recorded there (FileFailure), for the run's alert.
    bool carried() const;
};
using RecordOnDisk = std::shared_future<RecordFlush>;

// The records of the copies under way, one file each in a folder of the application data
// folder, so runs on several threads never rewrite each other's. A record is written durably
// (temporary file, flushed, renamed, folder flushed) before its copy starts, and removed once
// the run has finished with it. Whatever is left at a start belongs to a run that was cut short.
// A copy without a record is a half copy. The flushes to disk run on a thread of their own, one
// after the other, so that a run waits for them only where it must.
class CopyJournal {
public:
    CopyJournal(); // the application data folder's journal
    explicit CopyJournal(QString folder);

    static QString defaultFolder();
    const QString& folder() const { return folder_; }

    // Records `record` durably, giving it an id and a start time when it has none. The copy must
    // not start when this fails. Until finish() or release() the record belongs to a run under
    // way in this process, and pending() leaves it out.
    bool begin(CopyRecord& record) const;
    // The same for a copy that is first written under its staging name, without waiting for the
    // disk: the record is there for the next start once this returns (a kill loses nothing the
    // system holds), and outlives a power cut too once `onDisk` gives true. Until then nothing
    // may rest on it: the copy may be written under its staging name (without a record, a copy
    // there is removed as half), but nothing may be set aside or renamed into place. A record
    // that already has an id is rewritten, and waited for, as by update().
    bool begin(CopyRecord& record, RecordOnDisk& onDisk) const;
    // Rewrites a recorded copy durably, e.g. with a later stage.
    bool update(const CopyRecord& record) const;
    // Clears a copy's record once its run has finished with it; a missing record is no failure.
    // The removal is flushed to disk on the journal's thread, not waited for: a record that a
    // power cut brings back names a copy already settled, and settling it again changes nothing.
    bool finish(const QString& id) const;
    // The run has ended without finishing the copy: its record stays for the next recovery.
    void release(const QString& id) const;

    std::optional<CopyRecord> find(const QString& id) const;
    // Every record left by runs that are not under way, oldest first. Unreadable records are
    // skipped, and half-written ones (empty or cut short by a power cut) removed.
    QList<CopyRecord> pending() const;
    QList<CopyRecord> pending(CopyKind kind) const;

private:
    QString fileOf(const QString& id) const;
    QString folder_;
};

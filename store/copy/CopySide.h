#pragma once

#include "CopyJournal.h"
#include "CopyProof.h"
#include "FileCopy.h"

#include <QList>
#include <QString>

#include <utility>

// How one step on a side of a copy ended. Stopped: the person stopped the run, or its
// connection is gone for good; nothing more is asked of that side in this run.
enum class CopyStep { Done, Failed, Stopped };

// Single steps on this computer's disk outside a transfer (a leftover settled, a folder
// rescued), each one fault point of the tests.
namespace LocalSteps {
// Something is at `path`, a dangling link too.
bool present(const QString& path);
// Renames `from` to the free name `to`, on disk before it answers.
bool rename(const QString& from, const QString& to);
// Removes the file or folder `path` with all it holds; true when nothing is there.
bool remove(const QString& path);
// Makes the folder `path` (not its parents).
bool makeFolder(const QString& path);
// Copies the regular file `from` to the new name `to`, its bytes and its entry on the disk
// before it answers: ready to be renamed into place. A failed copy leaves nothing at `to`.
bool writeFile(const QString& from, const QString& to,
               FileCopy::Modes modes = FileCopy::Modes::Kept);
} // namespace LocalSteps

// One side of a copy between two places: a folder of this computer (the databases, a backup,
// the cloud folder) or the device's, reached over the network. Paths are the side's own, joined
// with "/". Every step that changes the side is one fault point of the tests (FaultPoint).
class CopySide {
public:
    virtual ~CopySide() = default;

    // True when paths are files of this computer that can be read and written directly.
    virtual bool isLocal() const = 0;
    static QString join(const QString& folder, const QString& name);

    // What is at `path`, as CopyProof::filesOf gives it for a local path: a folder's regular
    // files by relative path, or a file by its own name. `exists` is false when nothing is.
    virtual CopyStep files(const QString& path, QList<CopyFile>& files, bool& exists) = 0;
    // Whether anything is at `path`; by default from files(), which reads a whole folder.
    virtual CopyStep exists(const QString& path, bool& exists);
    // Whether the copy at `path` is proven whole against `expected`. The default compares
    // sizes; a side that can read the files checks more.
    virtual CopyStep isWhole(const QString& path, const QList<CopyFile>& expected, bool& whole);

    virtual CopyStep makeFolder(const QString& path) = 0;
    virtual CopyStep rename(const QString& from, const QString& to) = 0;
    // `a` and `b` trade places in one step; Failed, with nothing changed, where the side cannot.
    virtual CopyStep exchange(const QString& a, const QString& b);
    // Removes a file or a whole folder; Done when nothing is there.
    virtual CopyStep remove(const QString& path) = 0;
    // Copies the file `localFile` of this computer to `path` of this side, which must not exist.
    virtual CopyStep put(const QString& localFile, const QString& path) = 0;
    // Copies the file `path` of this side to `localFile` of this computer, which must not exist.
    virtual CopyStep get(const QString& path, const QString& localFile) = 0;
    // Makes what was written under `path` durable before it is renamed into place.
    virtual CopyStep flush(const QString& path);
};

// A side on this computer's own disk, whose copies are proven by `rule` (CopyProof::Whole).
// Every copy is written to disk before its rename, and every rename is on disk before the step
// that follows it, so that a power cut leaves the old copy or the new one whole, never neither.
class LocalCopySide : public CopySide {
public:
    explicit LocalCopySide(CopyProof::Whole rule = CopyProof::Whole::Databases,
                           CopyProof::SourceOf sourceOf = {})
        : rule_(rule), sourceOf_(std::move(sourceOf))
    {
    }
    // A side whose copies of `source` (a folder or a file) are proven by Whole::Mirror.
    static LocalCopySide mirroring(const QString& source);

    bool isLocal() const override { return true; }
    CopyStep files(const QString& path, QList<CopyFile>& files, bool& exists) override;
    CopyStep exists(const QString& path, bool& exists) override;
    CopyStep isWhole(const QString& path, const QList<CopyFile>& expected, bool& whole) override;
    CopyStep makeFolder(const QString& path) override;
    CopyStep rename(const QString& from, const QString& to) override;
    CopyStep exchange(const QString& a, const QString& b) override;
    CopyStep remove(const QString& path) override;
    CopyStep put(const QString& localFile, const QString& path) override;
    CopyStep get(const QString& path, const QString& localFile) override;
    CopyStep flush(const QString& path) override;

private:
    CopyProof::Whole rule_;
    CopyProof::SourceOf sourceOf_;
};

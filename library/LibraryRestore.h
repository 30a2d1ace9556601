#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The file work of a Dropbox restore, without widgets: the bundles of a downloaded backup take
// the place of every entry of the library's folder. New copies are staged as "<name>_temp", the
// old entries set aside as "<name>_temp2" and deleted once every copy is in place. A failure
// removes the staged copies and puts the old bundles back; one that cannot go back is moved into
// a dated folder of this computer's backups instead.
namespace LibraryRestore {

// Check: a bundle of the backup holds more than the program puts in a bundle's file; nothing
// was changed.
enum class Phase { None, Check, Copy, Aside, Swap };

struct Result {
    Phase failedPhase = Phase::None; // None: restored
    QStringList foreign;             // the bundles that failed the check
    // Bundles that could not be put back, and the folder that holds them now.
    QStringList rescued;
    QString rescueFolder;

    bool restored() const { return failedPhase == Phase::None; }
};

// The file operations the restore uses; tests make one of them fail.
struct Operations {
    std::function<bool(const QString& source, const QString& target)> copy;
    std::function<bool(const QString& from, const QString& to)> move;
    std::function<bool(const QString& path)> remove;

    static Operations real();
};

// Restores the entries of `downloaded` into `databases`; `rescueParent` is where a dated folder
// takes the old bundles that cannot be put back. For a worker thread.
Result restore(const QString& downloaded, const QString& databases, const QString& rescueParent,
               const Operations& operations = Operations::real());

} // namespace LibraryRestore

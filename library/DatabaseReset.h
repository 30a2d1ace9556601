#pragma once

#include <QString>

#include <functional>

// What a reset to defaults throws away.
struct ResetOptions {
    bool deleteGroups = false;       // every plain and smart group
    bool deleteAppearance = false;   // the card look; the store makes it anew with its defaults
    bool deleteDisplacement = false; // the pairing of fields side by side

    bool any() const { return deleteGroups || deleteAppearance || deleteDisplacement; }
};

// The reset's statements, run directly on a bundle's "database.db" (no store object; the
// database must not be open). Each chosen statement opens the file, runs once and closes; one
// whose table is not there has nothing to do. A missing file is never created.
namespace DatabaseReset {

// False when a window holds the bundle (nothing is run), or a chosen statement could not run:
// the file is missing or no database, or the
// statement failed (after waiting a while for a reader to let go). `waiting` is told each
// time a statement meets a reader and waits to try again.
bool run(const QString& bundlePath, const ResetOptions& options,
         const std::function<void()>& waiting = {});

} // namespace DatabaseReset

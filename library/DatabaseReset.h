#pragma once

#include <QString>

// What a reset to defaults throws away.
struct ResetOptions {
    bool deleteGroups = false;       // every plain and smart group
    bool deleteAppearance = false;   // the card look; the store makes it anew with its defaults
    bool deleteDisplacement = false; // the pairing of fields side by side

    bool any() const { return deleteGroups || deleteAppearance || deleteDisplacement; }
};

// The reset's statements, run directly on a bundle's "database.db" (no store object; the
// database must not be open). Each chosen statement opens the file, runs once and closes; a file
// that is missing or does not open, and a statement that does not prepare, are skipped. A
// missing file is never created.
namespace DatabaseReset {

void run(const QString& bundlePath, const ResetOptions& options);

} // namespace DatabaseReset

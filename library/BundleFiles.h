#pragma once

#include <QString>

// Whole bundles as files: made from a template, copied. Nothing here opens a database.
namespace BundleFiles {

// Makes the bundle folder `bundlePath` (its parent must exist, the folder must not), its empty
// "images" folder, and copies the template file in as its "database.db", writable whatever the
// template's own permissions. On failure whatever was made is removed and false is answered.
bool makeFromTemplate(const QString& templatePath, const QString& bundlePath);

// Copies the bundle folder `source` file by file to `target`, which must not exist. Links are
// not followed. A failed copy leaves nothing at `target`.
bool copyBundle(const QString& source, const QString& target);

} // namespace BundleFiles

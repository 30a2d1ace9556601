#pragma once

#include <QString>

class CopyJournal;

// Whole bundles as files: made from a template, copied. Nothing here opens a database.
namespace BundleFiles {

// Makes the bundle folder `bundlePath` (its parent must exist, the folder must not), its empty
// "images" folder, and copies the template file in as its "database.db", writable whatever the
// template's own permissions. The bundle is made whole and on the disk beside its place (in a
// hidden folder recorded in `journal`) before it takes its name. On failure nothing is left
// and false is answered.
bool makeFromTemplate(const QString& templatePath, const QString& bundlePath);
bool makeFromTemplate(const QString& templatePath, const QString& bundlePath,
                      const CopyJournal& journal);

// Copies the bundle folder `source` (one of the person's own) file by file to `target`, which
// must not exist, and makes the copy durable. Links are not followed. A failed copy leaves
// nothing at `target`; the copy is made beside it in a hidden folder recorded in `journal`, which
// the start's recovery removes when the program ended before the copy was done.
bool copyBundle(const QString& source, const QString& target);
bool copyBundle(const QString& source, const QString& target, const CopyJournal& journal);
// The same for a bundle from outside: only its database and the pictures its records name come
// in, with the modes the person's umask gives (BundleCopy).
bool importBundle(const QString& source, const QString& target);
bool importBundle(const QString& source, const QString& target, const CopyJournal& journal);

// Whether `target` is `source`, lies inside it or holds it (links resolved).
bool overlaps(const QString& source, const QString& target);

enum class ExportResult { Exported, Refused, Failed };
// Copies the bundle `source` to `target`, a place outside the library the user chose: its
// database and the pictures its records name; the source is only read. The copy is made at
// "<target>_temp" and only a complete copy replaces what was at `target`; a failure keeps it.
// A target that is the source, lies inside it or holds it is refused untouched.
ExportResult exportBundle(const QString& source, const QString& target);
// The same, its copy recorded in `journal`.
ExportResult exportBundle(const QString& source, const QString& target, const CopyJournal& journal);

} // namespace BundleFiles

#pragma once

#include <QString>

// A database bundle as one zip file ("NAME.cardexo.zip"), so that it can travel as a mail
// attachment, which must be a regular file. Written and read with libarchive.
namespace BundleArchive {

inline const QString kExtension = QStringLiteral(".cardexo.zip");

// Whether `path` is a regular file (not a link) whose name ends in ".cardexo.zip", in any case.
bool isBundleArchive(const QString& path);

// Writes the folder `bundlePath` into a new zip file `zipPath`, every entry below the bundle's
// own folder name. Links in the bundle are left out. A failure leaves no file at `zipPath`.
bool zipBundle(const QString& bundlePath, const QString& zipPath);

// How much an archive may unpack: at most `ratio` times its own size (but `floor` bytes in
// any case) and never more than the free space less `reserve`; at most `maxEntries` entries.
struct UnzipLimits {
    qint64 ratio = 20;
    qint64 floor = 16 * 1024 * 1024;
    qint64 reserve = 256 * 1024 * 1024;
    qint64 maxEntries = 100000;
};

// Unpacks `zipPath` into the existing empty folder `folder` and answers the path of the bundle
// it held, or an empty text. The archive must hold exactly one folder whose name ends in
// ".cardexo", every entry inside it; an entry with an absolute path, a "." or ".." part, a link
// or anything but a plain file or folder refuses the whole archive, as does one past the
// limits, a file without a declared size or one that holds more than it declares. A refused
// archive leaves `folder` empty and says in `problem` which rule it broke.
QString unzipBundle(const QString& zipPath, const QString& folder, const UnzipLimits& limits = {},
                    QString* problem = nullptr);

} // namespace BundleArchive

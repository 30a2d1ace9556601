#pragma once

#include <QString>

#include <functional>

// The names a user types or a file brings in become file names in `Databases` and `Models`.
namespace DatabaseNames {

inline const QString kBundleExtension = QStringLiteral(".cardexo");
inline const QString kTemplateExtension = QStringLiteral(".cardexoTemplate");

// A name that stays one visible entry of its folder: not empty, not beginning with a period,
// without a slash (or a NUL). Every other name is used as typed.
bool isUsable(const QString& name);
// The informative text of the "Warning" alert that refuses such a name.
QString unusableNameText(const QString& name);

// Whether `name` with `extension` stays within the file system's limit of 255 bytes for one
// file name (the limit is on the encoded bytes, not on the characters).
bool fitsFileName(const QString& name, const QString& extension);
// The informative text of the "Warning" alert that refuses a name too long for a file name.
QString tooLongNameText(const QString& name);

// Whether anything (a file, a folder, even a dangling link) has that path.
bool somethingAt(const QString& path);
// Whether `folder` holds an entry named `fileName` in any letter case, other than the entry
// named `except` (the one being renamed). Names are one name regardless of case: the device
// sync pairs them that way and bundles come from volumes that do not tell case apart.
bool takenIgnoringCase(const QString& folder, const QString& fileName, const QString& except = {});

// "<base>.cardexo", or the first "<base> N.cardexo" (N = 1, 2, …) of which nothing exists in
// `folder` in any letter case.
QString uniqueBundleName(const QString& folder, const QString& base);
// `base`, or the first "<base> N" (N = 1, 2, …) that `taken` does not claim.
QString uniqueTemplateName(const QString& base, const std::function<bool(const QString&)>& taken);

} // namespace DatabaseNames

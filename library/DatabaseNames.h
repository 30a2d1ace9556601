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

// Whether anything (a file, a folder, even a dangling link) has that path.
bool somethingAt(const QString& path);

// "<base>.cardexo", or the first "<base> N.cardexo" (N = 1, 2, …) of which nothing exists in
// `folder`.
QString uniqueBundleName(const QString& folder, const QString& base);
// `base`, or the first "<base> N" (N = 1, 2, …) that `taken` does not claim.
QString uniqueTemplateName(const QString& base, const std::function<bool(const QString&)>& taken);

} // namespace DatabaseNames

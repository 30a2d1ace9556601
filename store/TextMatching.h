#pragma once

#include <QString>
#include <QStringView>

// Text comparison that ignores case and diacritics ("e" finds "E" and "é"). The needle of each
// test is folded once with fold(); the haystack is folded only when it is not plain ASCII.
namespace TextMatching {

// Diacritics removed (canonical decomposition, non-spacing marks dropped, recomposed) and case
// folded.
QString fold(QStringView text);

// The empty needle is found nowhere: contains, beginsWith and endsWith answer false for it.
bool contains(QStringView haystack, const QString& foldedNeedle);
bool beginsWith(QStringView haystack, const QString& foldedNeedle);
bool endsWith(QStringView haystack, const QString& foldedNeedle);
bool equals(QStringView haystack, const QString& foldedNeedle);

} // namespace TextMatching

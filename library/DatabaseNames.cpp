/*
 * Checks names before they become file names and gives the warning texts shown when one is
 * refused. takenIgnoringCase and somethingAt judge collisions within a folder regardless of letter
 * case. uniqueBundleName uses them to count up to a free name, and uniqueTemplateName does the
 * same against the caller's own test.
 */
#include "DatabaseNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace DatabaseNames {

bool isUsable(const QString& name)
{
    // Trimming is used only for the emptiness test: "  " is refused, while " .x" passes, since the
    // period check looks at the untrimmed name.
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString unusableNameText(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QCoreApplication::translate("DatabaseNames",
                                           "The name cannot be empty.\nPlease enter a name.");
    return QCoreApplication::translate("DatabaseNames",
                                       "“%1” cannot be used as a name.\nPlease enter a name that "
                                       "is not empty, does not begin with a period and has no "
                                       "slash.")
        .arg(name);
}

bool fitsFileName(const QString& name, const QString& extension)
{
    constexpr qsizetype kLongestFileName = 255;
    // This counts UTF-8 bytes. 124 "é" are 248 bytes, plus 8 for ".cardexo" makes 256, so the name
    // is refused; 123 of them fit.
    return (name + extension).toUtf8().size() <= kLongestFileName;
}

QString tooLongNameText(const QString& name)
{
    return QCoreApplication::translate("DatabaseNames",
                                       "The name “%1” is too long for a file name.\nPlease "
                                       "enter a shorter name.")
        .arg(name);
}

bool takenIgnoringCase(const QString& folder, const QString& fileName, const QString& except)
{
    const QDir dir(folder);
    // This catches an exact path unless it is the entry being renamed. Because that skip ignores
    // case, renaming "A" to "a" is not blocked by the entry itself.
    if (fileName.compare(except, Qt::CaseInsensitive) != 0 && somethingAt(dir.filePath(fileName)))
        return true;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The listing finds other-case spellings, hidden and system entries; only the exact `except`
    // name is passed over.
    for (const QString& entry : entries) {
        if (entry != except && entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link holds the name too
}

QString uniqueBundleName(const QString& folder, const QString& base)
{
    QString name = base + kBundleExtension;
    // If "Cards.cardexo" and "cards 1.cardexo" exist, the result is "Cards 2.cardexo".
    for (qint64 n = 1; takenIgnoringCase(folder, name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n) + kBundleExtension;
    return name;
}

QString uniqueTemplateName(const QString& base, const std::function<bool(const QString&)>& taken)
{
    QString name = base;
    // Same counting, with no extension; `taken` alone decides what is free.
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    return name;
}

} // namespace DatabaseNames

#include "DatabaseNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace DatabaseNames {

bool isUsable(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString unusableNameText(const QString& name)
{
    return QCoreApplication::translate("DatabaseNames",
                                       "“%1” cannot be used as a name.\nPlease enter a name that "
                                       "is not empty, does not begin with a period and has no "
                                       "slash.")
        .arg(name);
}

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link holds the name too
}

QString uniqueBundleName(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    QString name = base + kBundleExtension;
    for (qint64 n = 1; somethingAt(dir.filePath(name)); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n) + kBundleExtension;
    return name;
}

QString uniqueTemplateName(const QString& base, const std::function<bool(const QString&)>& taken)
{
    QString name = base;
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    return name;
}

} // namespace DatabaseNames

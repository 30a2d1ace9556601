/*
 * Keeps, per bundle, the names of smart groups reported for it, in one process-wide table guarded
 * by a mutex: add records a name at most once under the bundle's key, and take hands back the
 * whole list and removes it, so the next call starts empty.
 */
#include "SmartGroupLoadReport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

struct Reports {
    QMutex mutex;
    QHash<QString, QStringList> names;
};

Reports& reports()
{
    static Reports shared;
    return shared;
}

QString keyOf(const QString& bundlePath)
{
    // Cleaning the absolute path makes a relative path and a path with "." or ".." steps name the
    // same bundle's entry.
    return QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
}

} // namespace

namespace SmartGroupLoadReport {

void add(const QString& bundlePath, const QString& groupName)
{
    Reports& all = reports();
    const QMutexLocker lock(&all.mutex);
    QStringList& names = all.names[keyOf(bundlePath)];
    if (!names.contains(groupName))
        names.append(groupName);
}

QStringList take(const QString& bundlePath)
{
    Reports& all = reports();
    const QMutexLocker lock(&all.mutex);
    // A bundle with nothing reported gives an empty list.
    return all.names.take(keyOf(bundlePath));
}

} // namespace SmartGroupLoadReport

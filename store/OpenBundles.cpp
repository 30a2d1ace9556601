/*
 * Keeps one process-wide count of live holds per bundle path, keyed by the absolute, cleaned path
 * and guarded by a single mutex. Hold objects raise and lower the counts, and isHeld and touches
 * read them.
 */
#include "OpenBundles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

QMutex g_mutex;
QHash<QString, int> g_holds; // two windows never hold one bundle, but a count costs nothing

QString keyOf(const QString& bundlePath)
{
    // An empty path stays empty rather than resolving to the current folder, so it never becomes a
    // key.
    return bundlePath.isEmpty() ? QString()
                                : QDir::cleanPath(QFileInfo(bundlePath).absoluteFilePath());
}

} // namespace

bool OpenBundles::isHeld(const QString& bundlePath)
{
    const QString key = keyOf(bundlePath);
    const QMutexLocker lock(&g_mutex);
    return !key.isEmpty() && g_holds.contains(key);
}

bool OpenBundles::touches(const QString& path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return false;
    const QMutexLocker lock(&g_mutex);
    for (auto it = g_holds.cbegin(); it != g_holds.cend(); ++it) {
        const QString& held = it.key();
        // The '/' added to the prefix keeps "/x/db" from matching "/x/dbold".
        if (held == key || key.startsWith(held + QLatin1Char('/')) ||
            held.startsWith(key + QLatin1Char('/')))
            return true;
    }
    return false;
}

OpenBundles::Hold::Hold(const QString& bundlePath)
{
    reset(bundlePath);
}

OpenBundles::Hold::~Hold()
{
    reset();
}

void OpenBundles::Hold::reset(const QString& bundlePath)
{
    const QString key = keyOf(bundlePath);
    const QMutexLocker lock(&g_mutex);
    // The old path is released before the new one is counted, so resetting to the same path leaves
    // its count unchanged.
    if (!key_.isEmpty() && --g_holds[key_] == 0)
        g_holds.remove(key_);
    key_ = key;
    if (!key_.isEmpty())
        ++g_holds[key_];
}

#include "ClosedBundle.h"

bool ClosedBundle::openLazily(const QString& bundlePath)
{
    return store_.openDBLazy(bundlePath);
}

bool ClosedBundle::open(const QString& bundlePath, const DBManager::UpgradeProgress& progress)
{
    return store_.openDB(bundlePath, progress);
}

bool ClosedBundle::openAsItIs(const QString& bundlePath)
{
    return store_.openDBAsItIs(bundlePath);
}

bool ClosedBundle::openFreshCopy(const QString& bundlePath)
{
    if (!store_.openDBLazy(bundlePath))
        return false;
    store_.setUserVersion(1); // before the open, which would otherwise convert every picture
    if (!store_.openDB(bundlePath))
        return false;
    store_.createGeneralInfoTable();
    return true;
}

bool ClosedBundle::readRecords()
{
    return store_.loadDbData();
}

bool ClosedBundle::setIcon(const QImage& icon)
{
    return store_.setIcon(icon);
}

bool ClosedBundle::setEditDate(const QDateTime& date)
{
    return store_.setEditDate(date);
}

bool ClosedBundle::setSyncDate(const QDateTime& date)
{
    return store_.setSyncDate(date);
}

void ClosedBundle::removeDanglingImages()
{
    store_.removeDanglingImages();
}

/*
 * Forwards each open and read to the DBManager it owns, and puts every write behind `writable`,
 * which asks OpenBundles whether a window holds the path. The opens pass straight through.
 * openFreshCopy and the icon, date and picture writes first ask that check, and a held bundle
 * makes them log a warning and answer false before anything is touched.
 */
#include "ClosedBundle.h"

#include "OpenBundles.h"

namespace {

// Whether a write without the window's document may touch the bundle.
bool writable(const QString& bundlePath)
{
    // A bundle no window holds may be written here. A held one is refused with a warning, so the
    // caller's write changes nothing.
    if (!OpenBundles::isHeld(bundlePath))
        return true;
    qWarning("%s is open in a window: only its window writes it", qPrintable(bundlePath));
    return false;
}

} // namespace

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

bool ClosedBundle::openAsItIsToReadAll(const QString& bundlePath)
{
    return store_.openDBAsItIsToReadAll(bundlePath);
}

bool ClosedBundle::openFreshCopy(const QString& bundlePath)
{
    if (!writable(bundlePath) || !store_.openDBLazy(bundlePath))
        return false;
    // Before the open, which would otherwise convert every picture.
    if (!store_.setUserVersion(1) || !store_.openDB(bundlePath))
        return false;
    // The dates table is created only after both opens have succeeded. A failure at any earlier
    // step returns false and skips the steps after it.
    return store_.datesAndIcon().createGeneralInfoTable();
}

bool ClosedBundle::readRecords(bool noteHowStored)
{
    return store_.records().loadDbData(noteHowStored);
}

bool ClosedBundle::readRecordTimes(bool noteHowStored, const QList<qint64>& valuesOf)
{
    return store_.records().loadTimesOnly(noteHowStored, valuesOf);
}

bool ClosedBundle::readRecordValues(bool noteHowStored)
{
    return store_.records().loadValues(noteHowStored);
}

bool ClosedBundle::readValuesOfFields(const QList<qint64>& fieldIds)
{
    return store_.records().loadValuesOfFields(fieldIds);
}

bool ClosedBundle::readValuesOfRecords(const QList<qint64>& recordIds)
{
    return store_.records().loadValuesOfRecords(recordIds);
}

bool ClosedBundle::setIcon(const QImage& icon)
{
    // The path checked is the one the last open bound. DBManager sets it before reading the file,
    // so it stays set even after a failed open.
    return writable(store_.dbPath()) && store_.datesAndIcon().setIcon(icon);
}

bool ClosedBundle::setEditDate(const QDateTime& date)
{
    return writable(store_.dbPath()) && store_.datesAndIcon().setEditDate(date);
}

bool ClosedBundle::setSyncDate(const QDateTime& date)
{
    return writable(store_.dbPath()) && store_.datesAndIcon().setSyncDate(date);
}

bool ClosedBundle::removeDanglingImages()
{
    // DBManager refuses the sweep unless its state is Open, so after openLazily this answers
    // false.
    return writable(store_.dbPath()) && store_.removeDanglingImages();
}

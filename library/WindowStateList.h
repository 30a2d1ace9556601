#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The saved states of database windows ("DBsWindowInfo") and the order of database windows.
namespace WindowStateList {

// The stored list after a save: records of databases no longer in the library are dropped,
// those of closed databases stay, and each open window's current record replaces the first
// record of its name and goes last, in library order.
QVariantList merged(const QVariantList& stored, const QStringList& libraryNames,
                    const QList<QVariantMap>& openWindowInfos);

// The first record whose "n" equals `bundleName`.
std::optional<QVariantMap> firstNamed(const QVariantList& stored, const QString& bundleName);
// The first record whose "n" without its extension equals `name`.
std::optional<QVariantMap> firstNamedWithoutExtension(const QVariantList& stored,
                                                      const QString& name);

// A window frame (top-left origin) that lies off every screen moves onto the nearest one;
// a frame that shows enough of itself on some screen is kept as it is.
QRect keptOnScreen(const QRect& frame, const QList<QRect>& screens);
// The same for a stored record's "f", which leaves out the toolbar band; other keys stay.
QVariantMap keptOnScreen(const QVariantMap& record, const QList<QRect>& screens);

// Where a window of `size` without a saved frame goes when `previous` is the frame of the
// last window opened: down and right of it, so that neither hides the other's title, and back
// to the top-left of the screen when it would leave it.
QRect cascaded(const QRect& previous, const QSize& size, const QList<QRect>& screens);

// Window switching among `count` database windows; `key` is the index of the key one or -1.
int nextIndex(int count, int key);
int previousIndex(int count, int key);

} // namespace WindowStateList

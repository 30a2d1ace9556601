/*
 * Reconciles saved window records with the library, the open windows and the screens. The records
 * are maps that hold the database name under "n" and the frame under "f". Records for names the
 * library lacks are dropped, and each open window's info replaces its name's stored record. A
 * frame that shows too little of its top strip on every screen is moved, unresized, onto the
 * nearest screen. New windows cascade from the previous one, and indices wrap around.
 */
#include "WindowStateList.h"

#include "DBEntry.h"
#include "DBWindowInfo.h"

#include <algorithm>
#include <limits>

namespace WindowStateList {

namespace {
QString nameOf(const QVariant& record)
{
    return record.toMap().value(QStringLiteral("n")).toString();
}
} // namespace

QVariantList merged(const QVariantList& stored, const QStringList& libraryNames,
                    const QList<QVariantMap>& openWindowInfos)
{
    QVariantList list;
    for (const QVariant& record : stored) {
        if (libraryNames.contains(nameOf(record)))
            list.append(record);
    }
    for (const QVariantMap& info : openWindowInfos) {
        const QString name = info.value(QStringLiteral("n")).toString();
        // Only the first record with the open window's name is removed, and the info goes to the
        // end. Example: stored [a, b] and open [a] give [b, a].
        for (int i = 0; i < list.size(); ++i) {
            if (nameOf(list[i]) == name) {
                list.removeAt(i);
                break;
            }
        }
        list.append(info);
    }
    return list;
}

std::optional<QVariantMap> firstNamed(const QVariantList& stored, const QString& bundleName)
{
    for (const QVariant& record : stored) {
        if (nameOf(record) == bundleName)
            return record.toMap();
    }
    return std::nullopt;
}

std::optional<QVariantMap> firstNamedWithoutExtension(const QVariantList& stored,
                                                      const QString& name)
{
    for (const QVariant& record : stored) {
        if (DBEntry::nameWithoutExtension(nameOf(record)) == name)
            return record.toMap();
    }
    return std::nullopt;
}

namespace {
// Enough of a window shows when a strip along its top (where it is grabbed) of this size, or
// the whole window when smaller, lies on one screen.
constexpr int kVisibleWidth = 100;
constexpr int kVisibleHeight = 40;

bool showsEnough(const QRect& frame, const QRect& screen)
{
    // Example: an 800 x 600 frame at x = -750, on a screen starting at x = 0, has an 800 x 40 top
    // strip of which only 50 x 40 is shown. 50 is under 100, so the frame does not show enough.
    const QRect top(frame.x(), frame.y(), frame.width(), std::min(frame.height(), kVisibleHeight));
    const QRect shown = top.intersected(screen);
    return shown.width() >= std::min(frame.width(), kVisibleWidth) &&
           shown.height() >= std::min(top.height(), kVisibleHeight);
}

qint64 distanceSquared(const QRect& a, const QRect& b)
{
    // This is the gap on each axis, 0 where the rectangles overlap. Because right and bottom are
    // inclusive, adjacent rectangles come out 1 apart.
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}
} // namespace

QRect keptOnScreen(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty() || frame.isEmpty())
        return frame;
    for (const QRect& s : screens) {
        if (showsEnough(frame, s))
            return frame;
    }
    const QRect* nearest = &screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect& s : screens) {
        const qint64 d = distanceSquared(frame, s);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    // Each axis is clamped so that the frame fits inside s; right() is left + width - 1, hence the
    // + 1. Example: the 800-wide frame at -750 on a 1920-wide screen gets x = clamp(-750, 0, 1120)
    // = 0.
    const QRect& s = *nearest;
    // Moved, not resized: a window larger than the screen keeps its top-left corner on it.
    const int x = frame.width() >= s.width()
                      ? s.left()
                      : std::clamp(frame.x(), s.left(), s.right() + 1 - frame.width());
    const int y = frame.height() >= s.height()
                      ? s.top()
                      : std::clamp(frame.y(), s.top(), s.bottom() + 1 - frame.height());
    return QRect(QPoint(x, y), frame.size());
}

QVariantMap keptOnScreen(const QVariantMap& record, const QList<QRect>& screens)
{
    const DBWindowInfo info = DBWindowInfo::fromMap(record);
    const std::optional<QRect> window = DBWindowInfo::windowFrameFromSaved(info.frame);
    if (!window)
        return record; // the window manager ignores it anyway
    const QRect moved = keptOnScreen(*window, screens);
    // An unmoved frame returns the record unchanged, so no frame is rewritten.
    if (moved == *window)
        return record;
    QVariantMap corrected = record;
    corrected.insert(QStringLiteral("f"), rectToString(DBWindowInfo::savedFrameFromWindow(moved)));
    return corrected;
}

QRect cascaded(const QRect& previous, const QSize& size, const QList<QRect>& screens)
{
    constexpr int kStep = 32;
    QRect frame(previous.topLeft() + QPoint(kStep, kStep), size);
    const QRect* screen = nullptr;
    for (const QRect& s : screens) {
        if (s.contains(previous.topLeft())) {
            screen = &s;
            break;
        }
    }
    if (!screen && !screens.isEmpty())
        screen = &screens.first();
    // Only the right and bottom edges are checked. Example: previous at (1800, 100) with size 400
    // x 300 on a 1920 x 1080 screen at the origin gives a right edge of 2231, past 1919, so the
    // frame moves to (0, 0).
    if (screen && (frame.right() > screen->right() || frame.bottom() > screen->bottom()))
        frame.moveTopLeft(screen->topLeft());
    return frame;
}

int nextIndex(int count, int key)
{
    if (count <= 0)
        return -1;
    // Example with count 3: a key of -1 or 5 gives 0 and a key of 2 wraps to 0. previousIndex
    // gives 2 for those out-of-range keys and for 0.
    if (key < 0 || key >= count)
        return 0;
    return key + 1 < count ? key + 1 : 0;
}

int previousIndex(int count, int key)
{
    if (count <= 0)
        return -1;
    if (key < 0 || key >= count)
        return count - 1;
    return key == 0 ? count - 1 : key - 1;
}

} // namespace WindowStateList

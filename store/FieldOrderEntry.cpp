/*
 * Turns one field's place in an order into a map keyed ID, INDX and ADJ and back; a missing key
 * reads as 0.
 */
#include "FieldOrderEntry.h"

namespace {
const QString kID = QStringLiteral("ID");
const QString kINDX = QStringLiteral("INDX");
const QString kADJ = QStringLiteral("ADJ");
} // namespace

QVariantMap FieldOrderEntry::toMap() const
{
    return {{kID, id}, {kINDX, index}, {kADJ, adjacent}};
}

FieldOrderEntry FieldOrderEntry::fromMap(const QVariantMap& map)
{
    // toLongLong reads numbers and decimal texts alike.
    return {map.value(kID).toLongLong(), map.value(kINDX).toLongLong(),
            map.value(kADJ).toLongLong()};
}

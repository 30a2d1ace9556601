/*
 * Converts group members and reorder rows to and from their short-keyed maps. Record ids and
 * positions go through wholeNumberFromValue. A creation time that is missing, unreadable or not
 * finite becomes 0, so each read yields an entry.
 */
#include "GroupMember.h"

#include "SmartRule.h"

#include <cmath>

QVariantMap GroupMember::toMap() const
{
    return {{QStringLiteral("i"), recordId}, {QStringLiteral("d"), creationTime}};
}

GroupMember GroupMember::fromMap(const QVariantMap& map)
{
    GroupMember member;
    member.recordId = wholeNumberFromValue(map.value(QStringLiteral("i")));
    bool ok = false;
    const double created = map.value(QStringLiteral("d")).toDouble(&ok);
    member.creationTime = ok && std::isfinite(created) ? created : 0;
    return member;
}

QVariantMap GroupOrderEntry::toMap() const
{
    return {{QStringLiteral("t"), name}, {QStringLiteral("n"), position}};
}

GroupOrderEntry GroupOrderEntry::fromMap(const QVariantMap& map)
{
    return GroupOrderEntry{map.value(QStringLiteral("t")).toString(),
                           wholeNumberFromValue(map.value(QStringLiteral("n")))};
}

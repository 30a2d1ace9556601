/*
 * Builds a group's {t, n, a, s, m} map, and the smart flag picks rules or members as its `a` list.
 */
#include "GroupEntry.h"

#include "VariantLists.h"

QVariantList GroupEntry::storedList() const
{
    return smart ? VariantLists::toVariant(rules) : VariantLists::toVariant(members);
}

QVariantMap GroupEntry::toMap() const
{
    return {{QStringLiteral("t"), name},
            {QStringLiteral("n"), position},
            {QStringLiteral("a"), storedList()},
            {QStringLiteral("s"), smart},
            {QStringLiteral("m"), match}};
}

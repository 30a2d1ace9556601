/*
 * Picks group names that no listed group bears by counting up from 1 after a base name and
 * returning the first free one.
 */
#include "GroupNames.h"

#include <algorithm>

namespace GroupNames {

bool taken(const GroupList& groups, const QString& name)
{
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&](const GroupEntry& group) { return group.name == name; });
}

QString duplicateName(const QString& base, const GroupList& groups)
{
    // Names are compared as exact text. With "Copy 1" and "Copy 2" taken, base "Copy" yields "Copy
    // 3".
    for (qint64 n = 1;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken(groups, name))
            return name;
    }
}

QString newSmartGroupName(const GroupList& groups)
{
    return duplicateName(QStringLiteral("Smart Group"), groups);
}

} // namespace GroupNames

#include "BackupListEntry.h"

#include <QUrl>

QVariantMap BackupListEntry::toMap() const
{
    // Short keys; the path goes as a file URL, the location as its integer.
    return {{QStringLiteral("u"), QUrl::fromLocalFile(path)},
            {QStringLiteral("n"), name},
            {QStringLiteral("t"), int(location)},
            {QStringLiteral("ht"), hasTemplates}};
}

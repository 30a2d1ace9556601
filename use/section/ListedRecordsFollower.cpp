/*
 * Listens to the document's insert and remove signals and reloads the section's listing when it is
 * out of step with the change. Both connections are queued, so the handlers run only once control
 * returns to the event loop, after the writer has finished.
 */
#include "ListedRecordsFollower.h"

#include "DatabaseDocument.h"
#include "UseSectionContext.h"

#include <QSet>

ListedRecordsFollower::ListedRecordsFollower(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section)
{
    const DatabaseDocument& document = section_.document();
    connect(&document, &DatabaseDocument::recordsInserted, this,
            &ListedRecordsFollower::recordsAdded, Qt::QueuedConnection);
    connect(&document, &DatabaseDocument::recordsRemoved, this,
            &ListedRecordsFollower::recordsDeleted, Qt::QueuedConnection);
}

bool ListedRecordsFollower::listsAny(const QList<qint64>& recordIds) const
{
    // A set makes each listed record a single lookup instead of a pass over every ID.
    const QSet<qint64> wanted(recordIds.cbegin(), recordIds.cend());
    for (const RecordPtr& record : section_.listedRecords())
        if (wanted.contains(record->recId))
            return true;
    return false;
}

void ListedRecordsFollower::recordsAdded(const QList<qint64>& recordIds)
{
    // Listed already: the writer was the section, which listed and selected them.
    if (recordIds.isEmpty() || listsAny(recordIds))
        return;
    section_.reloadListedRecords();
}

void ListedRecordsFollower::recordsDeleted(const QList<qint64>& recordIds)
{
    if (listsAny(recordIds))
        section_.reloadListedRecords();
}

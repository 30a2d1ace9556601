#pragma once

#include <QList>
#include <QObject>

class UseSectionContext;

// Keeps the section's listed records in step with records added to or deleted from the
// document by anyone: once the writer is done (the section's own commands list and select the
// records themselves), the listing is made again where it misses an added record or still holds
// a deleted one. The models then show the rows put in or taken out.
class ListedRecordsFollower : public QObject {
    Q_OBJECT
public:
    explicit ListedRecordsFollower(UseSectionContext& section, QObject* parent = nullptr);

private:
    void recordsAdded(const QList<qint64>& recordIds);
    void recordsDeleted(const QList<qint64>& recordIds);
    // True when any listed record has one of these IDs.
    bool listsAny(const QList<qint64>& recordIds) const;

    UseSectionContext& section_;
};

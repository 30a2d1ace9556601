#pragma once

#include "RecordDict.h"

#include <QList>

#include <utility>

// How the rows of one record list become those of another, for a model that shows them: only
// rows put in, only rows taken out, nothing, or anything else (a new order, or both at once),
// which the model shows anew, as it does for changes in many places. Records are compared as
// objects. The owner of a list works this out once and tells its models.
struct RecordRowChanges {
    enum class Kind { Same, Inserted, Removed, Other };

    // Any records may have come or gone (another search or group).
    static RecordRowChanges between(const RecordList& before, const RecordList& after);
    // Only the records of these IDs may have come or gone: those the document said it
    // inserted, removed or changed. Any other difference makes it Other.
    static RecordRowChanges of(const RecordList& before, const RecordList& after,
                               const QList<qint64>& recordIds);

    // Hands a model the runs to put in, first to last, or to take out, last to first, so that
    // each run's rows are those the model has when it comes: `insertRows(first, last)`,
    // `removeRows(first, last)`.
    template <class Insert, class Remove> void apply(Insert insertRows, Remove removeRows) const
    {
        if (kind == Kind::Inserted)
            for (const auto& [first, last] : runs)
                insertRows(first, last);
        else if (kind == Kind::Removed)
            for (auto run = runs.crbegin(); run != runs.crend(); ++run)
                removeRows(run->first, run->second);
    }

    Kind kind = Kind::Other;
    // Runs of rows [first, last], ascending: rows of `after` for inserted rows, rows of
    // `before` for removed ones.
    QList<std::pair<int, int>> runs;
};

#pragma once

#include "RecordDict.h"

#include <QList>

#include <utility>

// How the rows of one record list become those of another, for a model that shows them: only
// rows put in, only rows taken out, nothing, or anything else (a new order, or both at once),
// which the model shows anew, as it does for changes in many places. Records are compared as
// objects.
struct RecordRowChanges {
    enum class Kind { Same, Inserted, Removed, Other };

    static RecordRowChanges between(const RecordList& before, const RecordList& after);

    Kind kind = Kind::Other;
    // Runs of rows [first, last], ascending: rows of `after` for inserted rows, rows of
    // `before` for removed ones.
    QList<std::pair<int, int>> runs;
};

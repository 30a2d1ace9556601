#include "RecordRowChanges.h"

namespace {

constexpr qsizetype kMostRuns = 16;

// The rows of `longer` that are not in `shorter`, when `shorter` is `longer` without them.
bool extraRuns(const RecordList& shorter, const RecordList& longer,
               QList<std::pair<int, int>>& runs)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < longer.size(); ++i) {
        if (j < shorter.size() && longer.at(i) == shorter.at(j)) {
            ++j;
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == int(i) - 1)
            runs.last().second = int(i);
        else if (runs.size() < kMostRuns)
            runs.append({int(i), int(i)});
        else
            return false;
    }
    return j == shorter.size();
}

} // namespace

RecordRowChanges RecordRowChanges::between(const RecordList& before, const RecordList& after)
{
    RecordRowChanges changes;
    if (before.size() == after.size()) {
        changes.kind = before == after ? Kind::Same : Kind::Other;
        return changes;
    }
    const bool inserted = after.size() > before.size();
    const bool only =
        inserted ? extraRuns(before, after, changes.runs) : extraRuns(after, before, changes.runs);
    // Many runs (a search narrowed or widened) are shown faster anew than run by run.
    if (only)
        changes.kind = inserted ? Kind::Inserted : Kind::Removed;
    else
        changes.runs.clear();
    return changes;
}

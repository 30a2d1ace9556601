/*
 * Compares two record lists by record object and tells a model whether rows were only inserted or
 * only removed, as runs of consecutive rows, so that it can change run by run instead of showing
 * everything anew. Lists of equal size are either Same or Other.
 */
#include "RecordRowChanges.h"

#include <QSet>

#include <functional>

namespace {

// More runs than this make the change Other.
constexpr qsizetype kMostRuns = 16;

// The rows of `longer` that are not in `shorter`, when `shorter` is `longer` without them and
// each of them `mayDiffer`.
bool extraRuns(const RecordList& shorter, const RecordList& longer,
               QList<std::pair<int, int>>& runs,
               const std::function<bool(const RecordDict&)>& mayDiffer)
{
    // A single walk matches `longer` against `shorter` in order; each unmatched row joins the
    // previous run when adjacent. For example, `shorter` [A,E] and `longer` [A,B,C,E] give the run
    // (1,2), and [A,C] against [A,B,C,D] gives (1,1) and (3,3).
    qsizetype j = 0;
    for (qsizetype i = 0; i < longer.size(); ++i) {
        if (j < shorter.size() && longer.at(i) == shorter.at(j)) {
            ++j;
            continue;
        }
        if (mayDiffer && !mayDiffer(*longer.at(i)))
            return false;
        if (!runs.isEmpty() && runs.last().second == int(i) - 1)
            runs.last().second = int(i);
        else if (runs.size() < kMostRuns)
            runs.append({int(i), int(i)});
        else
            return false;
    }
    // All of `shorter` must have been matched, in order, for the difference to be only extra rows.
    return j == shorter.size();
}

RecordRowChanges rowChanges(const RecordList& before, const RecordList& after,
                            const std::function<bool(const RecordDict&)>& mayDiffer)
{
    using Kind = RecordRowChanges::Kind;
    RecordRowChanges changes;
    if (before.size() == after.size()) {
        // Equal sizes never yield runs; a reorder or a swap of records is Other.
        changes.kind = before == after ? Kind::Same : Kind::Other;
        return changes;
    }
    const bool inserted = after.size() > before.size();
    // The runs index `after` for inserted rows and `before` for removed ones.
    const bool only = inserted ? extraRuns(before, after, changes.runs, mayDiffer)
                               : extraRuns(after, before, changes.runs, mayDiffer);
    // Many runs (a search narrowed or widened) are shown faster anew than run by run.
    if (only)
        changes.kind = inserted ? Kind::Inserted : Kind::Removed;
    else
        changes.runs.clear();
    return changes;
}

} // namespace

RecordRowChanges RecordRowChanges::between(const RecordList& before, const RecordList& after)
{
    // Without a predicate, any record may be the extra one.
    return rowChanges(before, after, {});
}

RecordRowChanges RecordRowChanges::of(const RecordList& before, const RecordList& after,
                                      const QList<qint64>& recordIds)
{
    const QSet<qint64> named(recordIds.cbegin(), recordIds.cend());
    // The set is captured by reference, which holds because the predicate is used only during this
    // call.
    return rowChanges(before, after,
                      [&named](const RecordDict& record) { return named.contains(record.recId); });
}

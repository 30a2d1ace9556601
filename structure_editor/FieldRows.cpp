/*
 * Pure functions over rows of editor keys; each returns new data and leaves its arguments
 * unchanged. find locates a key. withAdded and withMoved give the rows after a drop, or none when
 * the place cannot take it, and both keep row 0 for the main field. normalized reconciles proposed
 * rows with the editors actually shown, and orderFor turns rows into stored positions and
 * adjacency.
 */
#include "FieldRows.h"

#include <QSet>

#include <algorithm>

namespace FieldRows {

Position find(const StructureRows& rows, int key)
{
    for (int r = 0; r < rows.size(); ++r) {
        const int i = int(rows.at(r).indexOf(key));
        if (i >= 0)
            return {r, i};
    }
    return {};
}

std::optional<StructureRows> withAdded(const StructureRows& rows, int key, int row,
                                       RowLocation location)
{
    // Row 0 holds the main field, so the row is held to 1..size, or to 0 when there are no rows:
    // with 3 rows, 0 becomes 1 and 7 becomes 3, which appends.
    row = std::clamp(row, rows.isEmpty() ? 0 : 1, int(rows.size()));
    StructureRows target = rows;
    // Going beside a field means joining a row of exactly one field other than row 0; row == size
    // has no row to join.
    if (location == RowLocation::OwnRow)
        target.insert(row, QList<int>{key});
    else if (row > 0 && row < target.size() && target.at(row).size() == 1)
        target[row].insert(location == RowLocation::Left ? 0 : 1, key);
    else
        return std::nullopt;
    return target;
}

std::optional<StructureRows> withMoved(const StructureRows& rows, int key, int row,
                                       RowLocation location)
{
    const Position at = find(rows, key);
    if (at.row < 0)
        return std::nullopt;
    const int f = at.row;
    const int t = row;
    const qsizetype n = rows.at(f).size();
    StructureRows target = rows;
    // The main field's row never moves, and the target must lie within 1..size.
    bool possible = f > 0 && t > 0 && t <= target.size();
    if (possible && f == t) {
        // Within the same row, only splitting a pair is a change: in [[m],[a,b]], moving b to row
        // 1 as its own row gives [[m],[b],[a]].
        possible = location == RowLocation::OwnRow && n == 2;
        if (possible) {
            target[f].removeAt(at.index);
            target.insert(f, QList<int>{key});
        }
    } else if (possible && location != RowLocation::OwnRow) {
        // Joining needs a row of exactly one field; when the source was a pair, its other field
        // stays, and a single source row is removed.
        possible = t < target.size() && target.at(t).size() == 1;
        if (possible) {
            target[t].insert(location == RowLocation::Left ? 0 : 1, key);
            if (n == 2)
                target[f].removeAt(at.index);
            else
                target.removeAt(f);
        }
    } else if (possible) {
        if (n == 2) {
            target[f].removeAt(at.index);
            target.insert(t, QList<int>{key});
        } else {
            target.insert(t, QList<int>{key});
            // The insert shifts the source down by one when it lands above it: in [[m],[a],[b]],
            // moving b to row 1 first gives [[m],[b],[a],[b]], then row 3 is removed. Moving a
            // single field to the row after itself leaves the rows as they were.
            target.removeAt(t < f ? f + 1 : f);
        }
    }
    if (!possible)
        return std::nullopt;
    return target;
}

StructureRows normalized(const StructureRows& target, const StructureRows& current, int key)
{
    QSet<int> shown;
    for (const QList<int>& row : current) {
        for (int k : row)
            shown.insert(k);
    }
    StructureRows result;
    QSet<int> placed;
    for (const QList<int>& row : target) {
        QList<int> kept;
        for (int k : row) {
            // Keys that are neither shown nor `key` are dropped, and a key already placed is not
            // placed twice.
            if ((k == key || shown.contains(k)) && !placed.contains(k)) {
                kept.append(k);
                placed.insert(k);
            }
        }
        if (!kept.isEmpty())
            result.append(kept);
    }
    // Shown editors that the target misses get rows of their own at the end, in the set's
    // iteration order.
    for (int k : std::as_const(shown)) {
        if (!placed.contains(k))
            result.append(QList<int>{k});
    }
    return result;
}

FieldOrder orderFor(const FieldStructure& stored, const StructureRows& rows,
                    const QHash<int, StructureField>& fields, int newKey)
{
    // Stored fields without an editor keep their place behind the shown field stored before
    // them (or at the front), and their stored ADJ, so every field gets a position of its own.
    FieldStructure sorted = stored;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const FieldDefinition& a, const FieldDefinition& b) { return a.index < b.index; });
    QSet<qint64> withEditor;
    for (const StructureField& f : fields) {
        if (f.id >= 0)
            withEditor.insert(f.id);
    }
    QHash<qint64, FieldStructure> followers;
    qint64 anchor = 0;
    // Each field without an editor follows the last editor-backed field stored before it, or
    // anchor 0 at the front: with stored A, B, C and only B lacking an editor, B goes behind A.
    for (const FieldDefinition& f : std::as_const(sorted)) {
        if (withEditor.contains(f.id))
            anchor = f.id;
        else
            followers[anchor].append(f);
    }

    FieldOrder order;
    qint64 n = 1;
    const auto placeFollowers = [&](qint64 anchorId) {
        const auto it = followers.find(anchorId);
        if (it == followers.end())
            return;
        for (const FieldDefinition& f : std::as_const(it.value()))
            order.append({f.id, n++, f.adjacent});
        followers.erase(it);
    };
    const auto idOf = [&](int key) { return key == newKey ? qint64(-1) : fields.value(key).id; };

    placeFollowers(0);
    for (const QList<int>& row : rows) {
        if (row.size() == 2) {
            const qint64 left = idOf(row.at(0));
            const qint64 right = idOf(row.at(1));
            // Each field of a pair names the other as adjacent; a single field names 0.
            order.append({left, n++, right});
            order.append({right, n++, left});
        } else if (row.size() == 1) {
            order.append({idOf(row.at(0)), n++, 0});
        }
        // The followers of a row's fields come right after that row, so rows [[C],[A]] give C at
        // 1, A at 2 and B at 3.
        for (int key : row) {
            if (key != newKey)
                placeFollowers(idOf(key));
        }
    }
    // Behind a field that is no longer shown: at the end.
    for (const FieldStructure& rest : std::as_const(followers)) {
        // Groups whose anchor is in no row come last, in hash order.
        for (const FieldDefinition& f : rest)
            order.append({f.id, n++, f.adjacent});
    }
    return order;
}

} // namespace FieldRows

/*
 * Holds the Use section's list state without widgets. setStructure builds the search plan and
 * drops every cached text and list. list() sorts a source once, then narrows the sorted copy
 * through search(), which reuses rows found by earlier texts on the same source. sort() reverses
 * the last sort's key runs instead of sorting again when only the direction flips.
 */
#include "RecordListState.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "PasswordPrompt.h"
#include "SortKeys.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Enough for a word typed and taken back letter by letter.
constexpr size_t kRememberedSearches = 12;
// Sorted lists of the sources listed before the current one (the groups switched between), and
// how many records they may hold together (16 bytes each).
constexpr size_t kEarlierSortedLists = 3;
// 2^21 records, 2,097,152, at 16 bytes each comes to 32 MiB across the kept lists.
constexpr qsizetype kEarlierSortedRecords = qsizetype(1) << 21;

bool isSearched(FieldType type)
{
    return fieldTypeTraits(type).searchable;
}

} // namespace

void RecordListState::setStructure(const FieldStructure& structure)
{
    structure_ = structure;
    plan_ = {};
    for (const FieldDefinition& field : structure_) {
        if (!isSearched(field.type))
            continue;
        // This skips password fields whose structure asks for the access code while protection is
        // on. setProtected rebuilds the plan, so they join or leave the search.
        if (field.type == FieldType::Password && protected_ &&
            PasswordPrompt::passwordAskFlag(field.structure))
            continue;
        SearchedTexts::Field searched{field.id, field.type, {}, {}};
        if (field.type == FieldType::Choose) {
            searched.items = field.chooseItems();
            for (const QString& item : std::as_const(searched.items))
                searched.loweredItems.append(item.toLower().toUtf8());
        }
        plan_.fields.append(searched);
        plan_.ids.append(field.id);
    }
    // Texts kept under the old plan were made for other fields, so every cached text and list is
    // dropped.
    forgetAllRecords();
}

void RecordListState::setSorting(const SortingParameters& sorting)
{
    // A change in field or order makes both the current and the earlier sorted lists stale.
    // lastSort_ is kept, so a flipped order can reuse its key changes.
    if (!(sorting == sorting_)) {
        sortedKnown_ = false;
        earlierSorted_.clear();
    }
    sorting_ = sorting;
}

void RecordListState::setProtected(bool on)
{
    if (on == protected_)
        return;
    protected_ = on;
    setStructure(FieldStructure(structure_));
}

bool RecordListState::searchesNothing(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

RecordList RecordListState::search(const RecordList& source, const QString& text)
{
    if (searchesNothing(text))
        return source;
    // Cached results are rows of one source only, so a different source drops them all.
    if (!(lastSource_ == source)) {
        lastSource_ = source;
        found_.clear();
    }
    const QString needle = text.toLower();
    // What a text finds is among what any text it holds found; the longest such is the fewest.
    const auto rowCount = [&source](const Found& found) {
        return found.all ? source.size() : qsizetype(found.rows.size());
    };
    // Example: with "ab" (400 rows) and "abc" (90 rows) remembered, typing "abcd" searches only
    // the 90 rows of "abc".
    const Found* narrowed = nullptr;
    for (auto it = found_.begin(); it != found_.end(); ++it) {
        if (it->needle == needle) {
            // Moving a hit to the end leaves the least recently used search at the front, which is
            // the one erased when the list is full.
            std::rotate(it, it + 1, found_.end()); // the newest last
            return found_.back().records;
        }
        if (needle.contains(it->needle) && (!narrowed || rowCount(*narrowed) > rowCount(*it)))
            narrowed = &*it;
    }
    const std::vector<qsizetype>* among = narrowed && !narrowed->all ? &narrowed->rows : nullptr;
    SearchedTexts::Hits hits = texts_.find(plan_, source, needle, among);
    Found found{needle, false, {}, {}};
    if (hits.all && !among) {
        // Every record found: the source itself, shared rather than copied.
        found.all = true;
        found.records = source;
    } else if (hits.all) {
        found.rows = *among;
        found.records = narrowed->records;
    } else {
        found.rows = std::move(hits.positions);
        found.records = qsizetype(found.rows.size()) == source.size()
                            ? source
                            : SearchedTexts::recordsAt(source, found.rows);
    }
    if (found_.size() >= kRememberedSearches)
        found_.erase(found_.begin());
    found_.push_back(std::move(found));
    return found_.back().records;
}

RecordList RecordListState::list(const RecordList& source, const QString& text)
{
    // A new sort is needed only when the sorting changed, which clears sortedKnown_, or when
    // another source is listed. A source listed recently is taken back from earlierSorted_ without
    // sorting.
    if (!sortedKnown_ || !(sortedFrom_ == source)) {
        const auto earlier =
            std::find_if(earlierSorted_.begin(), earlierSorted_.end(),
                         [&source](const SortedList& list) { return list.from == source; });
        SortedList found;
        if (earlier != earlierSorted_.end()) {
            found = std::move(*earlier);
            earlierSorted_.erase(earlier);
        } else {
            found.from = source;
            found.sorted = source;
            // A sort field that no longer exists leaves the records in their order.
            sort(found.sorted);
        }
        // The outgoing source's sorted copy is kept for switching back. std::exchange empties the
        // members before the new ones are moved in.
        if (sortedKnown_)
            keepSorted({std::exchange(sortedFrom_, {}), std::exchange(sorted_, {})});
        sortedFrom_ = std::move(found.from);
        sorted_ = std::move(found.sorted);
        sortedKnown_ = true;
    }
    // Filtering a stably sorted list gives what sorting the filtered list would.
    return search(sorted_, text);
}

void RecordListState::keepSorted(SortedList list)
{
    earlierSorted_.push_back(std::move(list));
    qsizetype kept = 0;
    for (const SortedList& earlier : earlierSorted_)
        kept += earlier.sorted.size();
    // Adding a 500,000-record list to three of 1,000,000 drops two lists. The first goes because
    // there are four, the second because 2,500,000 records still exceed 2,097,152.
    while (earlierSorted_.size() > kEarlierSortedLists || kept > kEarlierSortedRecords) {
        kept -= earlierSorted_.front().sorted.size();
        earlierSorted_.erase(earlierSorted_.begin());
    }
}

void RecordListState::prepareSearch(const RecordList& records)
{
    texts_.prepare(plan_, records);
}

void RecordListState::forgetListed()
{
    lastSource_.clear();
    found_.clear();
    sortedFrom_.clear();
    sorted_.clear();
    sortedKnown_ = false;
    earlierSorted_.clear();
    // lastSort_ is cleared too, so a flipped order after a record change sorts again rather than
    // reversing stale key runs.
    lastSort_ = {};
}

void RecordListState::forgetRecords(const QList<qint64>& recordIds)
{
    for (qint64 id : recordIds)
        texts_.forget(id);
    forgetListed();
}

void RecordListState::forgetAllRecords()
{
    texts_.clear();
    forgetListed();
}

double RecordListState::numberKey(FieldType fieldType, const QVariant& value)
{
    return SortKeys::numberKey(fieldType, value);
}

bool RecordListState::sort(RecordList& records)
{
    const qint64 fieldId = sorting_.fieldId;
    FieldType type = FieldType::CreationTime;
    QStringList items;
    if (fieldId == -2) {
        type = FieldType::ModificationTime;
    } else if (fieldId != -1) {
        const auto field =
            std::find_if(structure_.begin(), structure_.end(),
                         [fieldId](const FieldDefinition& f) { return f.id == fieldId; });
        if (field == structure_.end())
            return false;
        type = field->type;
        if (type == FieldType::Choose)
            items = field->chooseItems();
    }
    // Flipped means the same field with the direction changed. The cheap reversal also needs the
    // very list sorted last, with one key change entry per record.
    const bool flipped = lastSort_.sorting.fieldId == fieldId &&
                         (lastSort_.sorting.order != 0) != (sorting_.order != 0);
    if (flipped && !records.isEmpty() && qsizetype(lastSort_.changes.size()) == records.size() &&
        lastSort_.records == records) {
        SortKeys::reverseOrder(records, lastSort_.changes);
    } else {
        SortKeys::sort(records, fieldId, type, items, sorting_.order != 0, &lastSort_.changes);
    }
    lastSort_.records = records;
    lastSort_.sorting = sorting_;
    return true;
}

int RecordListState::rowAfterChange(const RecordList& records, qint64 recordId, int previousRow)
{
    if (records.isEmpty())
        return -1;
    // No record has a negative ID: a list need not be read through for one.
    if (recordId >= 0)
        for (qsizetype row = 0; row < records.size(); ++row)
            if (records.at(row)->recId == recordId)
                return int(row);
    // Example: previousRow 0 or 1 gives row 0. previousRow 5 gives 2, the last row, in a 3-row
    // list, and 4 in a 10-row list.
    return previousRow < 2 ? 0 : std::min(previousRow - 1, int(records.size()) - 1);
}

int RecordListState::rowAfterDelete(const RowSelection& selectedRows)
{
    // Deleting row 3 alone selects row 2. Deleting row 0, or several rows, selects row 0.
    if (selectedRows.size() == 1 && selectedRows.first() > 0)
        return selectedRows.first() - 1;
    return 0;
}

int RecordListState::rememberedRow(const RowSelection& selectedRows)
{
    return selectedRows.size() == 1 ? selectedRows.first() : 0;
}

#pragma once

#include "FieldDefinition.h"
#include "RecordDict.h"
#include "RowSelection.h"
#include "SearchedTexts.h"
#include "SortKeys.h"
#include "SortingParameters.h"

#include <QList>
#include <QString>

#include <vector>

// The listed records of the Use section without widgets: the search narrowing, the sort by one
// field with precomputed keys, and which row is selected after the list changed.
class RecordListState {
public:
    // The structure searched and sorted; the state keeps its own copy.
    void setStructure(const FieldStructure& structure);
    // While protection is on, password fields that ask for the access code are not searched.
    void setProtected(bool on);
    void setSorting(const SortingParameters& sorting);
    const SortingParameters& sorting() const { return sorting_; }

    // The records of `source` (in their order) of which a searchable field's text, lower-cased,
    // holds `text` lower-cased. Empty text, or blanks only, keeps every record.
    RecordList search(const RecordList& source, const QString& text);
    // What the list shows: the records of `source` that `text` finds, sorted. The sorted source
    // is kept until the source, the sorting or a record changes, so a search sorts nothing: a
    // sorted list narrowed keeps its order.
    RecordList list(const RecordList& source, const QString& text);
    // Makes the searched texts of `records` that a search cannot read in the records' own
    // bytes, so that the first search need not.
    void prepareSearch(const RecordList& records);
    // Sorts by the sort field, stable, each comparison reversed for a descending order. False,
    // with the order unchanged, when the structure has no field of that ID. The list sorted last
    // sorted the other way round by the same field reads no key again.
    bool sort(RecordList& records);

    // The searched texts kept of these records are made again at the next search.
    void forgetRecords(const QList<qint64>& recordIds);
    void forgetAllRecords();

    // Whether a search text lists every record.
    static bool searchesNothing(const QString& text);
    // The row of `recordId`; when it is no longer listed, row 0 when `previousRow` was below 2,
    // otherwise the row before it; -1 when nothing is listed.
    static int rowAfterChange(const RecordList& records, qint64 recordId, int previousRow);
    // After deleting `selectedRows`: the row before a single deleted row, otherwise row 0.
    static int rowAfterDelete(const RowSelection& selectedRows);
    // The row that a sort keeps selected: the selected row when fewer than two are, else 0.
    static int rememberedRow(const RowSelection& selectedRows);

    // The sort keys of one field type, for tests and the benchmark: a number for times,
    // numbers, dates and times; nothing for types kept in their order.
    static double numberKey(FieldType fieldType, const QVariant& value);

private:
    void forgetListed();
    // A source and its sorted copy.
    struct SortedList {
        RecordList from;
        RecordList sorted;
    };
    // Keeps the sorted list of a source listed before, dropping the oldest beyond the bounds.
    void keepSorted(SortedList list);

    FieldStructure structure_;
    SearchedTexts::Plan plan_;
    SortingParameters sorting_;
    bool protected_ = false;
    // The texts of records that a search cannot read in place, kept until a record changes.
    SearchedTexts texts_;
    // The last list searched.
    RecordList lastSource_;
    // The rows of the last source that the last few search texts found, the newest last: a text
    // searched again takes its rows, a text that holds one of them looks among its rows only.
    struct Found {
        QString needle;
        bool all = false; // every row of the source, which `rows` then leaves out
        std::vector<qsizetype> rows;
        RecordList records;
    };
    std::vector<Found> found_;
    // The last source and its sorted copy.
    RecordList sortedFrom_;
    RecordList sorted_;
    bool sortedKnown_ = false;
    // Those of a few sources listed before, the newest last: a group switched back to is not
    // sorted again while no record and not the sorting changed.
    std::vector<SortedList> earlierSorted_;
    // The list sorted last (shared with what it was sorted for), the sorting, and where its keys
    // change, until a record or the structure changes.
    struct LastSort {
        RecordList records;
        SortingParameters sorting;
        SortKeys::KeyChanges changes;
    };
    LastSort lastSort_;
};

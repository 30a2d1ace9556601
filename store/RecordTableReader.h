#pragma once

#include "FieldDefinition.h"
#include "FieldType.h"
#include "RecordDict.h"
#include "RecordRowCopy.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class SqlConnection;

// The rows of `data_table` read in one pass, each record's values packed as the records in
// memory keep them (RecordDict), a few hundred records to a block: a block's memory goes with
// the last of its records.
class RecordTableReader {
public:
    // Every record with the values of the columns of `fields`, appended to `into` (expected
    // empty). False when the rows cannot be read completely; `into` is not to be used then.
    static bool readAll(SqlConnection& db, const FieldStructure& fields, RecordList& into);
    // The same records in the same order, read in parts side by side when there are many: each
    // part, a range of row numbers, through a connection of its own to the database of the bundle
    // at `bundlePath` (the first part through `db`, which holds a read transaction meanwhile, so
    // that all parts read the same rows). `read`, when given, tells whether each row was held as
    // a copy of its rows stores them, and the file as it stood meanwhile (RecordRowCopy).
    // `keptFields`, when given: the fields of `fields` whose values the records get (the
    // others' columns are only looked at for `read`).
    static bool readAllInParts(SqlConnection& db, const QString& bundlePath,
                               const FieldStructure& fields, RecordList& into,
                               RecordRowCopy::SourceRead* read = nullptr,
                               const QList<qint64>* keptFields = nullptr);

    // The records whose row numbers lie in `ranges` (each first and last, rising and apart),
    // appended to `into` in table order. False when they cannot be read completely.
    static bool readRanges(SqlConnection& db, const FieldStructure& fields,
                           const QList<std::pair<qint64, qint64>>& ranges, RecordList& into);

private:
    struct Block;
    using BlockList = std::vector<std::shared_ptr<Block>>;
    class Blocks;
    struct RowRange {
        qint64 first;
        qint64 last;
    };
    // The blocks of the rows of `ranges`, in their order (all rows without any);
    // `everyFewHundredRows` is called as it says; `forms`, when given, is told the rows a copy
    // would not take as they are held (RecordRowCopy::rowForm); `keptFields` as in
    // readAllInParts().
    static bool readRows(SqlConnection& db, const FieldStructure& fields,
                         std::span<const RowRange> ranges,
                         const std::function<void()>& everyFewHundredRows, BlockList& into,
                         RecordRowCopy::SourceRead* forms = nullptr,
                         const QList<qint64>* keptFields = nullptr);
    static bool readAll(SqlConnection& db, const FieldStructure& fields, RecordList& into,
                        RecordRowCopy::SourceRead* forms,
                        const QList<qint64>* keptFields = nullptr);
};

#pragma once

#include "FieldDefinition.h"
#include "FieldType.h"
#include "RecordDict.h"

class SqlConnection;

// The rows of `data_table` read in one pass, each record's values packed as the records in
// memory keep them (RecordDict), a few hundred records to a block: a block's memory goes with
// the last of its records.
class RecordTableReader {
public:
    // Every record with the values of the columns of `fields`, appended to `into` (expected
    // empty). False when the rows cannot be read completely; `into` is not to be used then.
    static bool readAll(SqlConnection& db, const FieldStructure& fields, RecordList& into);

private:
    struct Block;
    class Blocks;
};

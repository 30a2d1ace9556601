#pragma once

#include "PrintOptions.h"
#include "RecordDict.h"

class DBManager;
class QPagedPaintDevice;

// The record table's printing of records, for the print panel and the PDF mail: a table of
// the given records with the database's columns, drawn by the record table's printer.
namespace RecordTableOutput {

bool print(QPagedPaintDevice& device, const DBManager& store, const RecordList& records,
           const PrintOptions& options);
bool writePdf(const QString& path, const DBManager& store, const RecordList& records,
              const PrintOptions& options);

} // namespace RecordTableOutput

#pragma once

#include <QList>
#include <QString>

class QPrinter;
class RecordListDelegate;
class RecordTableModel;

// Prints the record table into a PDF file page by page through the cell painter: the header
// on the first page, bands of whole rows cut across columns, then one page per full-size
// picture when asked. The file is written completely or not at all.
namespace RecordTablePrinter {

struct Options {
    bool fitToPage = true;
    bool printImages = true;
    bool fullSizeImages = false;
    bool includePageNumber = true;
};

// True when the file was written; false (and no file left behind) otherwise.
bool writePdf(const QString& path, RecordTableModel& model, RecordListDelegate& delegate,
              const QList<int>& columnWidths, const Options& options);
// The same pages on a printer, on its paper with 40-point margins.
bool print(QPrinter& printer, RecordTableModel& model, RecordListDelegate& delegate,
           const QList<int>& columnWidths, const Options& options);

} // namespace RecordTablePrinter

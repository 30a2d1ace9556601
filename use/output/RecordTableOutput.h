#pragma once

#include "PrintOptions.h"
#include "RecordDict.h"
#include "RecordPrintPanel.h"

class DBManager;
class QPagedPaintDevice;
class QWidget;

// The record table's printing of records, for the print panel and the PDF mail: a table of
// the given records with the database's columns, drawn by the record table's printer.
namespace RecordTableOutput {

bool print(QPagedPaintDevice& device, const DBManager& store, const RecordList& records,
           const PrintOptions& options);
bool writePdf(const QString& path, const DBManager& store, const RecordList& records,
              const PrintOptions& options);

// The print panel's printing of a table: its preview counts the pages without drawing them and
// draws those in view; a print goes page by page under a progress sheet on `window` with Stop,
// the window staying alive. What the pages held goes with the panel.
struct PanelPrinting {
    RecordPrintPanel::Paint paint;
    RecordPrintPanel::Pages pages;
};
PanelPrinting forPanel(const DBManager& store, const RecordList& records, QWidget* window);

} // namespace RecordTableOutput

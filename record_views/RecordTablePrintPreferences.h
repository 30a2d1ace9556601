#pragma once

#include "RecordTablePrinter.h"

// The table's print options as last chosen in the print panel, kept in the settings
// ("Print Prefs table view"); defaults until the panel was first used.
namespace RecordTablePrintPreferences {

RecordTablePrinter::Options read();
void write(const RecordTablePrinter::Options& options);

} // namespace RecordTablePrintPreferences

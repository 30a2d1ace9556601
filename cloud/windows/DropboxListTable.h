#pragma once

#include "DropboxTypes.h"

class QTableWidget;
class QWidget;

// The two-column list of the import and restore windows: the name, then the size.
namespace DropboxListTable {
QTableWidget* make(QWidget* parent, bool multiple);
// Names are shown with their case kept, without the extension when `withoutExtension`.
void fill(QTableWidget* table, const QList<DropboxListEntry>& entries, bool withoutExtension);
QList<int> selectedRows(const QTableWidget* table);
// A private folder for downloads ("<temp>/cardexo-<name>-XXXXXX"); empty when it cannot be made.
QString makeDownloadFolder(const QString& name);
} // namespace DropboxListTable

#include "DropboxListTable.h"

#include "FileFailure.h"
#include "TemporaryCopies.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget* DropboxListTable::make(QWidget* parent, bool multiple)
{
    auto* table = new QTableWidget(0, 2, parent);
    table->setHorizontalHeaderLabels({QObject::tr("Name"), QObject::tr("Size")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMinimumHeight(200);
    return table;
}

void DropboxListTable::fill(QTableWidget* table, const QList<DropboxListEntry>& entries,
                            bool withoutExtension)
{
    table->clearContents();
    table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const DropboxListEntry& entry = entries[row];
        const QString name = withoutExtension ? baseName(entry.displayName()) : entry.displayName();
        table->setItem(row, 0, new QTableWidgetItem(name));
        auto* size = new QTableWidgetItem(entry.sizeText);
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, 1, size);
    }
}

QList<int> DropboxListTable::selectedRows(const QTableWidget* table)
{
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString DropboxListTable::makeDownloadFolder(const QString& name)
{
    // A folder of our own, never a fixed name in the shared temporary folder that another
    // account could have put there first; recorded, so that a run cut short leaves none.
    FileFailure::clear(); // what the alert of a failure names is this attempt's cause
    return TemporaryCopies::make(name);
}

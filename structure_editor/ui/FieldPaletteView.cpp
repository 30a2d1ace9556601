/*
 * Shows the palette's field types with icons in a drag-only list. A drag carries the entry's index
 * and this view's owner ID, in mime data built by StructureDrag, and offers a copy only.
 */
#include "FieldPaletteView.h"

#include "Artwork.h"
#include "FieldPalette.h"
#include "StructureDrag.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>

FieldPaletteView::FieldPaletteView(QWidget* parent)
    : QListWidget(parent), owner_(StructureDrag::newOwnerId())
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(24, 24));
    for (const PaletteEntry& entry : FieldPalette::entries()) {
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(Artwork::named(entry.icon, 48))),
                                         entry.title, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    }
}

QMimeData* FieldPaletteView::dragDataFor(int index) const
{
    // An index that no palette entry has, such as -1 when nothing is current, gives no data and so
    // no drag.
    if (!FieldPalette::entry(index))
        return nullptr;
    return StructureDrag::make(StructureDrag::kPaletteType, owner_, index);
}

void FieldPaletteView::startDrag(Qt::DropActions)
{
    // Only one field type is dragged at a time: the first of the selection.
    const QModelIndexList rows = selectedIndexes();
    // With nothing selected, the current row is used.
    const int index = rows.isEmpty() ? currentRow() : rows.first().row();
    QMimeData* data = dragDataFor(index);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(item(index)->icon().pixmap(iconSize()));
    // exec blocks until the drop ends. With CopyAction only, the palette keeps its entries.
    drag->exec(Qt::CopyAction);
}

#include "moc_FieldPaletteView.cpp"

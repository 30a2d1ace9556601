/*
 * Wraps a list of group-order entries in a window-modal dialog whose list view reorders them by
 * drag and drop. setArray loads the model before the dialog is shown, and array() reads the new
 * order back from the model after it ends.
 */
#include "GroupsOrderSheet.h"

#include "GroupOrderModel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

GroupsOrderSheet::GroupsOrderSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Reorder Groups"));
    setWindowModality(Qt::WindowModal);
    // The dialog owns the model, which holds the entries; the view only shows it.
    model_ = new GroupOrderModel(this);
    table_ = new QListView(this);
    table_->setModel(model_);
    table_->setDragEnabled(true);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::CopyAction);
    // With overwrite mode off, a drop lands between rows instead of replacing the row under it.
    table_->setDragDropOverwriteMode(false);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Drag the groups into the order you want:"), this));
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(320, 360);
}

void GroupsOrderSheet::setArray(const QList<GroupOrderEntry>& entries)
{
    model_->setArray(entries);
}

QList<GroupOrderEntry> GroupsOrderSheet::array() const
{
    return model_->array();
}

#include "moc_GroupsOrderSheet.cpp"

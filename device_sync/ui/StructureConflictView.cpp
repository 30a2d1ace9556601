/*
 * Shows two structures side by side as row lists inside SelectionBox panels and turns the buttons
 * into a single answered(StructureChoice) signal. Clicking either box selects it through select(),
 * which keeps exactly one of the two selected. show() refills both lists and always reselects this
 * computer's box. OK answers KeepOther or KeepThisComputer from whichever box is selected at click
 * time, "Use Other Structure" answers TakeOther, and Cancel answers Skip. setOtherSide renames the
 * second box and the tooltip of the "Use Other Structure" button.
 */
#include "StructureConflictView.h"

#include "Artwork.h"
#include "SelectionBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a caption over a list inside a new box. The list is returned through the reference, and
// the caption label through captionLabel when the caller wants it.
SelectionBox* makeBox(const QString& caption, QListWidget*& list, QWidget* parent,
                      QLabel** captionLabel = nullptr)
{
    auto* box = new SelectionBox(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(caption, box);
    label->setTextFormat(Qt::PlainText);
    if (captionLabel)
        *captionLabel = label;
    layout->addWidget(label);
    list = new QListWidget(box);
    // The lists are for display only: rows can't be selected or take focus.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setIconSize(QSize(20, 20));
    layout->addWidget(list);
    return box;
}

} // namespace

StructureConflictView::StructureConflictView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    auto* boxes = new QHBoxLayout;
    hereBox_ = makeBox(tr("This computer"), hereList_, this);
    // The other box starts with an empty caption, which setOtherSide fills through otherCaption_.
    otherBox_ = makeBox(QString(), otherList_, this, &otherCaption_);
    boxes->addWidget(hereBox_);
    boxes->addWidget(otherBox_);
    layout->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(tr("Cancel"), this);
    useOther_ = new QPushButton(tr("Use Other Structure"), this);
    // This call must come after useOther_ and otherCaption_ exist, since setOtherSide writes to
    // both.
    setOtherSide(tr("iOS device"));
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(useOther_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(hereBox_, &SelectionBox::clicked, this, [this] { select(false); });
    connect(otherBox_, &SelectionBox::clicked, this, [this] { select(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit answered(StructureChoice::Skip); });
    connect(useOther_, &QPushButton::clicked, this,
            [this] { emit answered(StructureChoice::TakeOther); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // The answer is read from the boxes when OK is clicked, not when a box was chosen.
        emit answered(otherBox_->selected() ? StructureChoice::KeepOther
                                            : StructureChoice::KeepThisComputer);
    });
}

void StructureConflictView::setOtherSide(const QString& name)
{
    otherCaption_->setText(name);
    useOther_->setToolTip(tr("Keep the structure of the copy on %1").arg(name));
}

void StructureConflictView::show(const QList<StructureRow>& here, const QList<StructureRow>& other,
                                 const QString& databaseName)
{
    title_->setText(tr("Database “%1” structures don't match. Select the correct one to keep.")
                        .arg(databaseName));
    fill(hereList_, here);
    fill(otherList_, other);
    // Every show starts with this computer's box selected, whatever was chosen last time.
    select(false);
}

void StructureConflictView::select(bool other)
{
    hereBox_->setSelected(!other);
    otherBox_->setSelected(other);
}

void StructureConflictView::fill(QListWidget* list, const QList<StructureRow>& rows)
{
    list->clear();
    for (const StructureRow& row : rows) {
        QStringList labels;
        for (const StructureRowField& field : row)
            labels << field.label;
        // A row's field labels are joined with a spaced bar, so fields "Name" and "Notes" give
        // "Name   |   Notes".
        auto* item = new QListWidgetItem(labels.join(QStringLiteral("   |   ")), list);
        // The icon comes from the first field's icon name and is shown at the list's 20 px icon
        // size. An empty row or a null image leaves the item without an icon.
        const QImage icon = row.isEmpty() ? QImage() : Artwork::named(row.first().icon, 40);
        if (!icon.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(icon)));
    }
}

#include "moc_StructureConflictView.cpp"

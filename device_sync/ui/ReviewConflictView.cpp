/*
 * Lays out four tables, each backed by its own ReviewTableModel over the same MergeReview:
 * conflicts, records only here, records only on the other side, and all pairs behind a checkable
 * disclose button. show() hands the review to the four models and shows only the sections that
 * have rows. A click in a More column opens a RecordPopOver filled from the store of the clicked
 * side. OK or Cancel calls finish(), which closes the pop-over, detaches the models and emits
 * answered().
 */
#include "ReviewConflictView.h"

#include "DBManager.h"
#include "RecordPopOver.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ReviewConflictView::ReviewConflictView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);

    conflictBox_ = new QWidget(this);
    auto* conflicts = new QVBoxLayout(conflictBox_);
    conflicts->setContentsMargins(0, 0, 0, 0);
    auto* conflictInfo = new QLabel(
        tr("Records changed on both sides since the last sync, or whose newer version holds "
           "values that the kept structure cannot take. The newer version is ticked; tick the "
           "one to keep, or both to keep both as separate records. A smart group whose rules "
           "were changed on both sides in ways that cannot stand together keeps the version "
           "ticked."),
        conflictBox_);
    conflictInfo->setWordWrap(true);
    conflicts->addWidget(conflictInfo);
    conflictTable_ = makeTable(&conflictModel_);
    conflictTable_->setObjectName(QStringLiteral("conflictTable"));
    conflicts->addWidget(conflictTable_);
    layout->addWidget(conflictBox_);

    unpartneredBox_ = new QWidget(this);
    auto* unpartnered = new QVBoxLayout(unpartneredBox_);
    unpartnered->setContentsMargins(0, 0, 0, 0);
    auto* info = new QLabel(tr("Records that have no partner on the other side. Ticked records "
                               "are kept on both sides; unticked ones are removed from both. "
                               "Alt-click a box to set its whole column."),
                            unpartneredBox_);
    info->setWordWrap(true);
    unpartnered->addWidget(info);
    auto* sides = new QHBoxLayout;
    auto* hereSide = new QVBoxLayout;
    hereSide->addWidget(new QLabel(tr("Only on this computer:"), unpartneredBox_));
    hereTable_ = makeTable(&hereModel_);
    hereSide->addWidget(hereTable_);
    auto* otherSide = new QVBoxLayout;
    otherCaption_ = new QLabel(unpartneredBox_);
    otherCaption_->setTextFormat(Qt::PlainText);
    otherSide->addWidget(otherCaption_);
    otherTable_ = makeTable(&otherModel_);
    otherSide->addWidget(otherTable_);
    sides->addLayout(hereSide);
    sides->addLayout(otherSide);
    unpartnered->addLayout(sides);
    layout->addWidget(unpartneredBox_);
    disclose_ = new QPushButton(tr("Records on both sides"), this);
    disclose_->setCheckable(true);
    disclose_->setFlat(true);
    layout->addWidget(disclose_, 0, Qt::AlignLeft);
    pairTable_ = makeTable(&pairModel_);
    pairTable_->hide();
    layout->addWidget(pairTable_);
    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(tr("Cancel"), this);
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName(QStringLiteral("reviewOk"));
    ok_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    // The default name until a later setOtherSide call; hereModel_ is the one model not given it.
    setOtherSide(tr("iOS device"));

    // adjustSize on the top-level window lets it grow when the pair table shows and shrink again
    // when it hides.
    connect(disclose_, &QPushButton::toggled, this, [this](bool on) {
        pairTable_->setVisible(on);
        if (QWidget* top = window())
            top->adjustSize();
    });
    // The two pair tables show the same boxes.
    connect(&conflictModel_, &QAbstractItemModel::dataChanged, pairTable_->viewport(),
            qOverload<>(&QWidget::update));
    // A change made through either model only repaints its own view, so the other view's viewport
    // is repainted by hand.
    connect(&pairModel_, &QAbstractItemModel::dataChanged, conflictTable_->viewport(),
            qOverload<>(&QWidget::update));
    connect(ok_, &QPushButton::clicked, this, [this] { finish(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
}

QTableView* ReviewConflictView::makeTable(ReviewTableModel* model)
{
    auto* table = new QTableView(this);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setMinimumHeight(140);
    connect(table, &QTableView::clicked, this, [this, table](const QModelIndex& index) {
        // The column modulo kColumnsPerSide is its place within one side, so the More column is
        // caught on either side: column kColumnsPerSide + kMoreColumn is the other side's More.
        if (index.column() % ReviewTableModel::kColumnsPerSide == ReviewTableModel::kMoreColumn)
            showRecord(table, index);
    });
    return table;
}

void ReviewConflictView::setOtherSide(const QString& name)
{
    otherCaption_->setText(tr("Only on %1:").arg(name));
    pairModel_.setOtherSide(name);
    conflictModel_.setOtherSide(name);
    otherModel_.setOtherSide(name);
}

void ReviewConflictView::show(MergeReview* review)
{
    // `review` must not be null, as its name is read right away.
    review_ = review;
    title_->setText(tr("Records of database “%1” to be kept.").arg(review->databaseName));
    pairModel_.setReview(review);
    conflictModel_.setReview(review);
    hereModel_.setReview(review);
    otherModel_.setReview(review);
    // Sections that would be empty are hidden; the disclose button starts closed and is disabled
    // when there are no pairs.
    conflictBox_->setVisible(review->hasConflicts());
    unpartneredBox_->setVisible(!review->hereOnly.isEmpty() || !review->otherOnly.isEmpty());
    disclose_->setChecked(false);
    disclose_->setEnabled(!review->pairs.isEmpty());
}

RecordPopOver* ReviewConflictView::popOver() const
{
    return qobject_cast<RecordPopOver*>(popOver_);
}

void ReviewConflictView::showRecord(QTableView* table, const QModelIndex& index)
{
    auto* model = static_cast<ReviewTableModel*>(table->model());
    const RecordPoster* poster = model->poster(index);
    // Ignored after finish() has cleared the review, on cells without a record poster, and on
    // group rows.
    if (!review_ || !poster || model->isGroupRow(index.row()))
        return;
    // The clicked column decides which side's store the record is read from; a side without a
    // store shows nothing.
    const DBManager* store =
        model->isOtherSide(index.column()) ? review_->otherStore : review_->hereStore;
    if (!store)
        return;
    QHash<qint64, QVariant> values;
    // An ID not found in the store leaves values empty, so the pop-over shows the labels with
    // empty values.
    if (const RecordPtr record = store->records().recordDataForID(poster->id))
        for (const FieldDefinition& field : store->structure().dbStructure())
            values.insert(field.id, record->value(field.id));
    auto* popOver = new RecordPopOver(store->structure().dbStructure(), values, this);
    // Each click opens a new pop-over and only the latest is tracked; the QPointer turns null once
    // it deletes itself on closing.
    popOver_ = popOver;
    const QRect cell = table->visualRect(index);
    // The cell's top-right corner is mapped to global coordinates, since the popup is a top-level
    // window.
    popOver->move(table->viewport()->mapToGlobal(cell.topRight()));
    popOver->show();
}

void ReviewConflictView::finish(bool keep)
{
    // A second OK or Cancel after finish() does nothing, so answered() is emitted once per show().
    if (!review_)
        return;
    if (QWidget* open = popOver())
        open->close();
    // The models let go of the review before answered() is emitted, so a slot may free or reuse it
    // without the tables still reading it.
    pairModel_.setReview(nullptr);
    conflictModel_.setReview(nullptr);
    hereModel_.setReview(nullptr);
    otherModel_.setReview(nullptr);
    review_ = nullptr;
    emit answered(keep);
}

#include "moc_ReviewConflictView.cpp"

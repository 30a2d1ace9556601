/*
 * Presents one MergeReview as a flat Qt table of one of four kinds. Two-sided kinds give each side
 * kColumnsPerSide columns, holding a keep box, text, date and More. setReview swaps the review
 * inside a model reset and rebuilds conflictRows_. posterAt maps a (row, column) to a RecordPoster
 * inside the review, and data, setKeep and setData all go through it. The model keeps only a
 * pointer to the review and never deletes it, so the review must stay alive until setReview
 * replaces it.
 */
#include "ReviewTableModel.h"

#include <QGuiApplication>

ReviewTableModel::ReviewTableModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind)
{
}

void ReviewTableModel::setReview(MergeReview* review)
{
    // The reset must wrap both the pointer swap and the rebuild of conflictRows_, so views drop
    // every index into the old review before rows are counted again.
    beginResetModel();
    review_ = review;
    conflictRows_.clear();
    if (review_) {
        // conflictRows_ holds, in pair order, the indices of pairs needing review. If pairs 1 and
        // 4 need review, conflict row 0 shows pair 1, row 1 shows pair 4, and rows from 2 on are
        // smart groups.
        for (qsizetype i = 0; i < review_->pairs.size(); ++i)
            if (review_->pairs.at(i).needsReview())
                conflictRows_.append(i);
    }
    endResetModel();
}

bool ReviewTableModel::isGroupRow(int row) const
{
    // Only the lower bound is checked here. With two conflict rows, row 2 is smartGroups[0], and
    // posterAt checks the upper bound against rowCount.
    return kind_ == Conflicts && review_ && row >= conflictRows_.size();
}

bool ReviewTableModel::isOtherSide(int column) const
{
    // In two-sided tables columns 0–3 are this computer and 4–7 the other side, while every column
    // of an OtherOnly table is the other side.
    return kind_ == OtherOnly || (twoSided() && column >= kColumnsPerSide);
}

RecordPoster* ReviewTableModel::posterAt(int row, int column) const
{
    // Out-of-range rows and a missing review give nullptr, which setKeep and data treat as "no
    // record here".
    if (!review_ || row < 0 || row >= rowCount())
        return nullptr;
    switch (kind_) {
    case Pairs:
    case Conflicts: {
        if (isGroupRow(row)) {
            GroupPair& group = review_->smartGroups[row - conflictRows_.size()];
            // Any column at or past kColumnsPerSide picks the other side, so the group and pair
            // branches share one column rule.
            return column >= kColumnsPerSide ? &group.other : &group.here;
        }
        // Pairs maps rows one to one, while Conflicts maps through conflictRows_ into the same
        // pairs list.
        RecordPair& pair = review_->pairs[kind_ == Pairs ? row : conflictRows_.at(row)];
        return column >= kColumnsPerSide ? &pair.other : &pair.here;
    }
    // One-sided kinds ignore the column, so all four columns of a row refer to the same record.
    case HereOnly:
        return &review_->hereOnly[row];
    case OtherOnly:
        return &review_->otherOnly[row];
    }
    return nullptr;
}

const RecordPoster* ReviewTableModel::poster(const QModelIndex& index) const
{
    return index.isValid() ? posterAt(index.row(), index.column()) : nullptr;
}

int ReviewTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children, and without a review the table is empty.
    if (parent.isValid() || !review_)
        return 0;
    switch (kind_) {
    case Pairs:
        return int(review_->pairs.size());
    case HereOnly:
        return int(review_->hereOnly.size());
    case OtherOnly:
        return int(review_->otherOnly.size());
    case Conflicts:
        // Conflict rows come first, then groups; for example, 2 conflicting pairs and 3 groups
        // give 5 rows.
        return int(conflictRows_.size() + review_->smartGroups.size());
    }
    return 0;
}

int ReviewTableModel::columnCount(const QModelIndex& parent) const
{
    // Two-sided kinds have 8 columns, one-sided kinds 4.
    return parent.isValid() ? 0 : (twoSided() ? 2 : 1) * kColumnsPerSide;
}

QVariant ReviewTableModel::data(const QModelIndex& index, int role) const
{
    const RecordPoster* row = poster(index);
    if (!row)
        return {};
    // The column within a side picks the cell, so column 5 is the other side's text column.
    switch (index.column() % kColumnsPerSide) {
    case 0:
        return role == Qt::CheckStateRole ? QVariant(row->selected ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    case 1:
        // Lost fields are added to the displayed text only; the tooltip keeps the record's plain
        // text.
        if (role == Qt::DisplayRole && !row->lostFields.isEmpty())
            return tr("%1 (loses %2)").arg(row->text, row->lostFields.join(QStringLiteral(", ")));
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? row->text : QVariant();
    case 2:
        return role == Qt::DisplayRole ? row->dateText : QVariant();
    // Column 3 (kMoreColumn) of either side.
    default:
        if (isGroupRow(index.row()))
            return {}; // a group has no record to show
        if (role == Qt::DisplayRole)
            return tr("More…");
        if (role == Qt::ToolTipRole)
            return tr("Show the whole record");
        return {};
    }
}

void ReviewTableModel::setKeep(int row, int column, bool keep, bool wholeColumn)
{
    // Only keep columns change anything; calls for other columns are ignored.
    if (column % kColumnsPerSide != 0)
        return;
    // With wholeColumn on an empty table, last is -1, so both the loop and the signal are skipped.
    const int first = wholeColumn ? 0 : row;
    const int last = wholeColumn ? rowCount() - 1 : row;
    for (int r = first; r <= last; ++r) {
        // For a group row, (column + 4) % 8 is the opposite keep column, mapping 0 to 4 and 4 to
        // 0, and that side gets the inverse value.
        if (RecordPoster* poster = posterAt(r, column))
            poster->selected = keep;
        // A smart group keeps one version, never both or none.
        if (isGroupRow(r))
            if (RecordPoster* twin =
                    posterAt(r, (column + kColumnsPerSide) % (2 * kColumnsPerSide)))
                twin->selected = !keep;
    }
    // A single signal spans all columns of the touched rows, because group rows also changed the
    // opposite side's box.
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::CheckStateRole});
}

bool ReviewTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Anything but a check-state change on a keep column that has a record is refused.
    if (!poster(index) || role != Qt::CheckStateRole || index.column() % kColumnsPerSide != 0)
        return false;
    // Alt stands for the Option key: the click sets every row of the column.
    const bool wholeColumn = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    // Only Qt::Checked keeps the record; any other state, partially checked included, unchecks it.
    setKeep(index.row(), index.column(), value.toInt() == Qt::Checked, wholeColumn);
    return true;
}

Qt::ItemFlags ReviewTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Keep boxes are the only user-checkable cells, and no cell is editable.
    return index.column() % kColumnsPerSide == 0 ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                                 : Qt::ItemIsEnabled;
}

void ReviewTableModel::setOtherSide(const QString& name)
{
    otherSide_ = name;
    // Titles of all columns are re-announced, since isOtherSide decides per column which title a
    // section gets.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant ReviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Section 5 reduces to 1, giving the other side's name in a two-sided table; in an OtherOnly
    // table section 1 also gives it.
    switch (section % kColumnsPerSide) {
    case 0:
        return tr("Keep");
    case 1:
        return isOtherSide(section) ? otherSide_ : tr("This computer");
    case 2:
        return tr("Date");
    default:
        return QString();
    }
}

#include "moc_ReviewTableModel.cpp"

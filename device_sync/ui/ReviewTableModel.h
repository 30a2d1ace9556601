#pragma once

#include "MergeResolver.h"

#include <QAbstractTableModel>

// One table of the review dialog over the review it edits: the pairs, or those changed on both
// sides and then the smart groups changed on both in ways that contradict (keep box, text, date,
// More for each side), or the records of one side without a
// partner (keep box, text, date, More).
// A keep box changed with Alt held sets the whole column.
class ReviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Kind { Pairs, HereOnly, OtherOnly, Conflicts };
    static constexpr int kColumnsPerSide = 4;
    static constexpr int kMoreColumn = 3; // within a side

    ReviewTableModel(Kind kind, QObject* parent = nullptr);
    void setReview(MergeReview* review);
    // The other side's column title: "iOS device" at first.
    void setOtherSide(const QString& name);

    // The row's record of the column's side, and whether it is the other side's.
    const RecordPoster* poster(const QModelIndex& index) const;
    bool isOtherSide(int column) const;
    // A row of the smart groups that follow the records changed on both sides.
    bool isGroupRow(int row) const;
    void setKeep(int row, int column, bool keep, bool wholeColumn);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RecordPoster* posterAt(int row, int column) const;

    bool twoSided() const { return kind_ == Pairs || kind_ == Conflicts; }

    Kind kind_;
    MergeReview* review_ = nullptr;
    QList<qsizetype> conflictRows_; // indices into the pairs
    QString otherSide_ = tr("iOS device");
};

#pragma once

#include "MergeResolver.h"
#include "ReviewTableModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class RecordPopOver;

// The review dialog: the records changed on both sides, the records of each side without a
// partner and, behind the disclose button, all pairs, each with its keep box; More shows the whole
// record. OK applies the boxes, Cancel leaves the database unsynced.
class ReviewConflictView : public QWidget {
    Q_OBJECT
public:
    explicit ReviewConflictView(QWidget* parent = nullptr);

    // `review` is edited in place until answered().
    void show(MergeReview* review);
    // "iOS device" at first.
    void setOtherSide(const QString& name);

    QTableView* pairTable() const { return pairTable_; }
    QTableView* conflictTable() const { return conflictTable_; }
    QWidget* conflictBox() const { return conflictBox_; }
    QWidget* unpartneredBox() const { return unpartneredBox_; }
    QTableView* hereTable() const { return hereTable_; }
    QTableView* otherTable() const { return otherTable_; }
    QPushButton* discloseButton() const { return disclose_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* title() const { return title_; }
    // The pop-over of the last More click, while it is open.
    RecordPopOver* popOver() const;

signals:
    void answered(bool keep);

private:
    QTableView* makeTable(ReviewTableModel* model);
    void showRecord(QTableView* table, const QModelIndex& index);
    void finish(bool keep);

    MergeReview* review_ = nullptr;
    ReviewTableModel pairModel_{ReviewTableModel::Pairs};
    ReviewTableModel conflictModel_{ReviewTableModel::Conflicts};
    ReviewTableModel hereModel_{ReviewTableModel::HereOnly};
    ReviewTableModel otherModel_{ReviewTableModel::OtherOnly};
    QLabel* title_ = nullptr;
    QLabel* otherCaption_ = nullptr;
    QTableView* pairTable_ = nullptr;
    QTableView* conflictTable_ = nullptr;
    QWidget* conflictBox_ = nullptr;
    QWidget* unpartneredBox_ = nullptr;
    QTableView* hereTable_ = nullptr;
    QTableView* otherTable_ = nullptr;
    QPushButton* disclose_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QObject> popOver_;
};

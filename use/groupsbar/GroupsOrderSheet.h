#pragma once

#include "GroupMember.h"

#include <QDialog>

class GroupOrderModel;
class QListView;

// The reorder-groups sheet: the group titles in one list, put in a new order by dragging.
// OK ends it with 1 (Accepted), Cancel with 0; the caller then reads `array`.
class GroupsOrderSheet : public QDialog {
    Q_OBJECT
public:
    explicit GroupsOrderSheet(QWidget* parent = nullptr);

    void setArray(const QList<GroupOrderEntry>& entries);
    QList<GroupOrderEntry> array() const;
    GroupOrderModel* model() const { return model_; }
    QListView* table() const { return table_; }

private:
    GroupOrderModel* model_ = nullptr;
    QListView* table_ = nullptr;
};

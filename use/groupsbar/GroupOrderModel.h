#pragma once

#include "GroupOrderList.h"

#include <QAbstractListModel>

// The reorder sheet's one-column list: the group titles, moved by dragging a row between
// two others. Only this list's own rows are taken.
class GroupOrderModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setArray(const QList<GroupOrderEntry>& entries);
    const QList<GroupOrderEntry>& array() const { return list_.array(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    GroupOrderList list_;
};

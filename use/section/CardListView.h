#pragma once

#include <QAbstractItemView>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>

class QItemSelection;
class QModelIndex;
class QPaintEvent;
class QPoint;
class QRect;
class QRegion;

// The card list: one column of rows of one height, row i at i times the row height. Every row
// has the size of the first, so nothing is laid out row by row: a list of a million records
// takes a new listing, a selection or a scroll in the time of the rows on screen.
class CardListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    // The height of every row, as the delegate sizes the first.
    int rowHeight() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    // The row under a point of the viewport's height, -1 when none is.
    int rowAtY(int y) const;
    // Rows wholly in view, at least one.
    int rowsInView() const;
    QModelIndex indexOfRow(int row) const;
    void measureRow();

    int rowHeight_ = 0;
    QPersistentModelIndex hover_;
    QList<QMetaObject::Connection> modelConnections_;
};

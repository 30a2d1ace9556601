/*
 * Lays out a one-column list in which every row has the height the delegate gives row 0, so
 * positions, hit tests, selections and painted areas are found by arithmetic rather than per-item
 * layout. The vertical scroll bar counts whole rows, and the pixel offset is its value times the
 * row height. The row height is measured on each items layout, and lazily after a model change.
 * Removals, moves, resets, layout changes and insertions schedule such a layout so that the scroll
 * range follows the row count. Painting and data changes touch only rows inside the viewport.
 */
#include "CardListView.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QEvent>
#include <QHoverEvent>
#include <QItemSelection>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <utility>

CardListView::CardListView(QWidget* parent) : QAbstractItemView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect);
}

void CardListView::setModel(QAbstractItemModel* model)
{
    // The old model's connections go first, so that model can no longer trigger layouts here.
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
    QAbstractItemView::setModel(model);
    hover_ = QPersistentModelIndex();
    // 0 makes rowHeight() measure again for the new model.
    rowHeight_ = 0;
    if (!model)
        return;
    // Rows taken out, moved or reordered change only the scroll range.
    const auto relayOut = [this] { scheduleDelayedItemsLayout(); };
    modelConnections_ = {connect(model, &QAbstractItemModel::rowsRemoved, this, relayOut),
                         connect(model, &QAbstractItemModel::rowsMoved, this, relayOut),
                         connect(model, &QAbstractItemModel::modelReset, this, relayOut),
                         connect(model, &QAbstractItemModel::layoutChanged, this, relayOut)};
}

int CardListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QModelIndex CardListView::indexOfRow(int row) const
{
    if (!model() || row < 0 || row >= rowCount())
        return {};
    return model()->index(row, 0, rootIndex());
}

void CardListView::measureRow()
{
    int height = 0;
    if (QAbstractItemDelegate* delegate = itemDelegate()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // The size hint of row 0 stands for every row; with no rows the index is invalid.
        height = delegate->sizeHint(option, indexOfRow(0)).height();
    }
    // At least 1, so the divisions by the row height never divide by zero.
    rowHeight_ = std::max(1, height);
}

int CardListView::rowHeight() const
{
    // Measured lazily the first time a const caller needs it.
    if (rowHeight_ <= 0)
        const_cast<CardListView*>(this)->measureRow();
    return rowHeight_;
}

int CardListView::rowAtY(int y) const
{
    // Viewport y plus the scrolled pixels, in 64 bits. Example: row height 44, scroll value 2 and
    // y 10 give 98, which is row 2; a position beyond the last row gives -1.
    const qint64 at = qint64(y) + verticalOffset();
    if (at < 0)
        return -1;
    const qint64 row = at / rowHeight();
    return row < rowCount() ? int(row) : -1;
}

QRect CardListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0)
        return {};
    const int height = rowHeight();
    // Each row spans the whole viewport width; the horizontal offset is always 0.
    return {-horizontalOffset(), index.row() * height - verticalOffset(), viewport()->width(),
            height};
}

QModelIndex CardListView::indexAt(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return indexOfRow(rowAtY(point.y()));
}

void CardListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    // The scroll range must be that of the rows listed now.
    executeDelayedItemsLayout();
    // The scroll bar counts rows: the top row is always whole, as in a list scrolled by rows.
    const int row = index.row();
    // Example: with 10 whole rows in view and top 5, EnsureVisible for row 20 gives 11, so row 20
    // is the last whole row; a row already in 5 to 14 leaves the top as it is.
    const int whole = rowsInView();
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    int target = top;
    switch (hint) {
    case PositionAtTop:
        target = row;
        break;
    case PositionAtBottom:
        // Targets outside the range, such as a negative one near the start, are clamped by the
        // scroll bar.
        target = row - whole + 1;
        break;
    case PositionAtCenter:
        target = row - whole / 2;
        break;
    case EnsureVisible:
        if (row < top)
            target = row;
        else if (row >= top + whole)
            target = row - whole + 1;
        break;
    }
    bar->setValue(target);
}

int CardListView::rowsInView() const
{
    // At least 1, so a viewport lower than a row still pages and scrolls.
    return std::max(1, viewport()->height() / rowHeight());
}

QModelIndex CardListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return indexOfRow(0);
    const int row = current.row();
    // A page keeps the row left in view with the one reached.
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    // Example: a 440-pixel viewport with 44-pixel rows holds 10 rows, so a page moves 9 rows.
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return indexOfRow(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
        return indexOfRow(std::min(count - 1, row + 1));
    case MovePageUp:
        return indexOfRow(std::max(0, row - page));
    case MovePageDown:
        return indexOfRow(std::min(count - 1, row + page));
    case MoveHome:
        return indexOfRow(0);
    case MoveEnd:
        return indexOfRow(count - 1);
    // Left and right have no meaning in one column and keep the current row.
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
}

int CardListView::horizontalOffset() const
{
    return 0;
}

int CardListView::verticalOffset() const
{
    return verticalScrollBar()->value() * rowHeight();
}

bool CardListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void CardListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel* selections = selectionModel();
    if (!selections)
        return;
    const QRect area = rect.normalized();
    const int count = rowCount();
    const int height = rowHeight();
    // The rectangle is in viewport pixels, and top and bottom become content pixels. Example: row
    // height 44, offset 0, a rectangle from y 50 to 100 selects rows 1 and 2.
    const qint64 top = qint64(area.top()) + verticalOffset();
    const qint64 bottom = qint64(area.bottom()) + verticalOffset();
    QItemSelection selection;
    // A press below the last row selects nothing: the selection is cleared.
    if (count > 0 && bottom >= 0 && top < qint64(count) * height) {
        const int first = int(std::max<qint64>(0, top / height));
        // Rows are clamped to the list, so a rectangle reaching past the end stops at the last
        // row.
        const int last = int(std::min<qint64>(count - 1, bottom / height));
        selection.select(indexOfRow(first), indexOfRow(last));
    }
    selections->select(selection, command);
}

QRegion CardListView::visualRegionForSelection(const QItemSelection& selection) const
{
    const QRect shown = viewport()->rect();
    const int height = rowHeight();
    const qint64 offset = verticalOffset();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        // Only ranges in this list's single column count.
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0)
            continue;
        const qint64 top = qint64(range.top()) * height - offset;
        const qint64 bottom = qint64(range.bottom() + 1) * height - offset;
        // Ranges wholly above or below the viewport add nothing; the rest are clipped to it.
        if (bottom <= 0 || top >= shown.height())
            continue;
        region += QRect(0, int(std::max<qint64>(0, top)), shown.width(),
                        int(std::min<qint64>(shown.height(), bottom) - std::max<qint64>(0, top)));
    }
    return region;
}

void CardListView::doItemsLayout()
{
    // Measured before the base layout, so that updateGeometries, called from it, uses the new
    // height.
    measureRow();
    QAbstractItemView::doItemsLayout();
}

void CardListView::updateGeometries()
{
    const int whole = rowsInView();
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(whole);
    // The range stops where the last row sits whole at the bottom. Example: 100 rows with 10 in
    // view give 0 to 90.
    bar->setRange(0, std::max(0, rowCount() - whole));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// Example: one step down with rows 44 high moves the contents 44 pixels.
void CardListView::scrollContentsBy(int dx, int dy)
{
    // The scroll bar moved by rows.
    QAbstractItemView::scrollContentsBy(dx, dy * rowHeight());
}

void CardListView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    // Without an icon size set, the decoration takes the style's list icon size; each row is drawn
    // as a lone item with the decoration at the left.
    if (!iconSize().isValid()) {
        const int side = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
        option->decorationSize = QSize(side, side);
    }
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->viewItemPosition = QStyleOptionViewItem::OnlyOne;
}

void CardListView::paintEvent(QPaintEvent* event)
{
    const int count = rowCount();
    if (count == 0 || !itemDelegate())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int height = rowHeight();
    const qint64 offset = verticalOffset();
    // Only rows meeting the exposed rectangle are painted. Example: height 44, offset 88 and an
    // exposed area from 0 to 99 paint rows 2 to 4.
    const qint64 first = std::max<qint64>(0, (area.top() + offset) / height);
    const qint64 last = std::min<qint64>(count - 1, (area.bottom() + offset) / height);
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    // The focus mark is drawn only while the view or its viewport has focus and there is a current
    // row.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    for (qint64 row = first; row <= last; ++row) {
        const QModelIndex index = indexOfRow(int(row));
        option.rect = visualRect(index);
        // Each row starts again from the base state, so selection, focus or hover do not carry
        // over to the next row.
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = model()->flags(index) & Qt::ItemIsEnabled;
            if (!itemEnabled)
                option.state &= ~QStyle::State_Enabled;
            // Only while the view is enabled does a row's own enabled flag pick its palette group.
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal
                                                            : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

bool CardListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Kept so that paintEvent can mark the row under the pointer; leaving the viewport clears
        // it.
        hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void CardListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // Qt unites the places of every row named, a million for a new second line on each card;
    // only the rows in view need drawing again. Assistive tools hear of the change from Qt.
    if (topLeft.row() == bottomRight.row() || !topLeft.isValid() || !bottomRight.isValid() ||
        QAccessible::isActive()) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // visualRegionForSelection clips the rows of the range to the viewport, so rows outside it
    // cost nothing.
    viewport()->update(visualRegionForSelection(QItemSelection(topLeft, bottomRight)));
}

void CardListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Insertions are not among the model connections, so the scroll range is renewed here.
    scheduleDelayedItemsLayout();
}

#include "moc_CardListView.cpp"

/*
 * Shows the controller's rows as a column of field boxes and is the drop target for palette
 * entries and for the boxes themselves. Boxes are built lazily, only when they come near the
 * scroll area's visible part or are asked for, and are kept in `editors_` by key. `place` measures
 * heights through `FieldsViewGeometry`, builds boxes that come into sight, and moves each box to
 * its frame. A drag sets `pending_`, which opens a gap in the frames; the drop goes to the
 * controller, whose `rowsChanged` then triggers `syncEditors` and `place`. `placing_` keeps
 * resize, move and viewport events from starting a nested layout while `place` runs.
 */
#include "StructureFieldsView.h"

#include "FieldPalette.h"
#include "StructureController.h"
#include "StructureDrag.h"
#include "StructureFieldEditor.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollArea>

namespace {
// Shared by every column in the process, since the setter is static.
int g_animationDuration = 150;
}

void StructureFieldsView::setAnimationDuration(int milliseconds)
{
    // A negative duration is clamped to 0, which makes `place` set every geometry at once.
    g_animationDuration = qMax(0, milliseconds);
}

StructureFieldsView::StructureFieldsView(StructureController& controller, quint64 paletteOwner,
                                         QWidget* parent)
    : QWidget(parent), controller_(controller), paletteOwner_(paletteOwner),
      owner_(StructureDrag::newOwnerId())
{
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // A row change first drops boxes for removed keys and then moves the remaining ones with
    // animation.
    connect(&controller_, &StructureController::rowsChanged, this, [this] {
        syncEditors();
        place(true);
    });
    connect(&controller_, &StructureController::fieldChanged, this, [this](int) {
        // A label or a number field's change shows in every formula.
        for (StructureFieldEditor* e : std::as_const(editors_))
            e->refresh();
    });
}

QList<StructureFieldEditor*> StructureFieldsView::builtEditors() const
{
    QList<StructureFieldEditor*> list;
    // Walking the controller's rows gives row order; iterating the hash would not.
    for (const QList<int>& row : controller_.rows()) {
        for (int key : row) {
            if (StructureFieldEditor* e = editors_.value(key))
                list.append(e);
        }
    }
    return list;
}

StructureFieldEditor* StructureFieldsView::editor(int key)
{
    if (StructureFieldEditor* e = editors_.value(key))
        return e;
    // A key the rows do not hold gets null rather than a box nobody would place.
    if (rowOfKey(key) < 0)
        return nullptr;
    StructureFieldEditor* e = build(key);
    // Remeasures and places at once, so the caller gets a box that already stands at its frame.
    place(false);
    return e;
}

StructureFieldEditor* StructureFieldsView::build(int key)
{
    auto* e = new StructureFieldEditor(controller_, key, this);
    connect(e, &StructureFieldEditor::heightChanged, this, [this] { place(true); });
    connect(e, &StructureFieldEditor::dragRequested, this, [this](int k) { startFieldDrag(k); });
    editors_.insert(key, e);
    // A new box appears at its place rather than flying in.
    e->setGeometry(QRect());
    e->show();
    return e;
}

QRect StructureFieldsView::sight() const
{
    const QWidget* port = parentWidget();
    if (!port)
        return rect();
    // For a viewport 400 high the margin is 200, so the sight is 800 tall, starting 200 above the
    // viewport's top.
    const int margin = port->height() / 2;
    // The viewport's origin mapped into the column: with the column scrolled to y = -300, this
    // gives y = 300.
    return QRect(mapFromParent(QPoint(0, 0)), port->size()).adjusted(0, -margin, 0, margin);
}

bool StructureFieldsView::buildInSight()
{
    const QRect seen = sight();
    const StructureRows& rows = controller_.rows();
    bool built = false;
    for (int r = 0; r < rows.size() && r < frames_.size(); ++r) {
        for (int i = 0; i < rows.at(r).size() && i < frames_.at(r).size(); ++i) {
            const QRectF& frame = frames_.at(r).at(i);
            // The early return relies on frames being ordered from top to bottom.
            if (frame.top() > seen.bottom())
                return built; // rows go down the column
            const int key = rows.at(r).at(i);
            // A frame that reaches into the sight even partly gets built.
            if (frame.bottom() >= seen.top() && !editors_.contains(key)) {
                build(key);
                built = true;
            }
        }
    }
    return built;
}

void StructureFieldsView::syncEditors()
{
    QSet<int> shown;
    for (const QList<int>& row : controller_.rows()) {
        for (int key : row) {
            shown.insert(key);
            if (StructureFieldEditor* e = editors_.value(key))
                e->refresh();
        }
    }
    // Later: the remove button of a box being removed is still in its click.
    for (auto it = editors_.begin(); it != editors_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        // Only the map entry goes; an animation is a child of its editor and goes with it.
        animations_.remove(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = editors_.erase(it);
    }
    // The gap was computed for the old rows, so it is cleared.
    pending_ = {};
}

int StructureFieldsView::rowOfKey(int key) const
{
    const StructureRows& rows = controller_.rows();
    for (int r = 0; r < rows.size(); ++r) {
        if (rows.at(r).contains(key))
            return r;
    }
    return -1;
}

void StructureFieldsView::updateGeometryModel()
{
    // Holds one built height per field type; with several built boxes of a type, which one wins
    // depends on hash order.
    QHash<FieldType, int> typical;
    for (auto it = editors_.cbegin(); it != editors_.cend(); ++it) {
        if (const StructureField* f = controller_.field(it.key()))
            typical.insert(f->type, it.value()->expandedHeight());
    }
    QList<QList<qreal>> heights;
    for (const QList<int>& row : controller_.rows()) {
        QList<qreal> h;
        for (int key : row) {
            StructureFieldEditor* e = editors_.value(key);
            const StructureField* f = controller_.field(key);
            // A type with no built box gets one built here, so every type shown has a real height
            // to estimate from.
            if (!e && f && !typical.contains(f->type)) {
                e = build(key);
                typical.insert(f->type, e->expandedHeight());
            }
            // A built box gives its current size hint, an unbuilt one its type's expanded height,
            // and a key with no field gives 0.
            h.append(e ? e->sizeHint().height() : f ? typical.value(f->type) : 0);
        }
        heights.append(h);
    }
    geometry_.setRows(heights, width());
    const int height = int(geometry_.contentHeight() + FieldsViewGeometry::kGap);
    // The scroll area keeps the column at least as high as itself, so a drop below the last
    // row stays possible.
    if (height != contentHeight_) {
        contentHeight_ = height;
        updateGeometry();
    }
}

void StructureFieldsView::place(bool animated, bool remeasure)
{
    // Restores the previous value on every exit, so a nested call leaves `placing_` as it found
    // it.
    const QScopedValueRollback<bool> placing(placing_, true);
    if (remeasure)
        updateGeometryModel();
    frames_ = geometry_.frames(pending_);
    // A box built now may stand taller or lower than the height it was given.
    for (int pass = 0; pass < 3 && buildInSight(); ++pass) {
        updateGeometryModel();
        frames_ = geometry_.frames(pending_);
    }
    const QList<QList<QRectF>>& frames = frames_;
    const StructureRows& rows = controller_.rows();
    for (int r = 0; r < rows.size() && r < frames.size(); ++r) {
        for (int i = 0; i < rows.at(r).size() && i < frames.at(r).size(); ++i) {
            StructureFieldEditor* e = editors_.value(rows.at(r).at(i));
            if (!e)
                continue;
            const QRect target = frames.at(r).at(i).toAlignedRect();
            // `operator[]` inserts a null pointer for a box that has none, and the `QPointer`
            // turns null once a finished animation deletes itself.
            QPointer<QPropertyAnimation>& running = animations_[e];
            if (!running && e->geometry() == target)
                continue;
            // The animation was started with `DeleteWhenStopped`, so stopping it also deletes it.
            if (running)
                running->stop();
            if (!animated || g_animationDuration == 0 || e->geometry().isEmpty() ||
                e->geometry() == target) {
                e->setGeometry(target);
                continue;
            }
            // Parented to the editor, so the animation is deleted along with the box.
            auto* animation = new QPropertyAnimation(e, "geometry", e);
            animation->setDuration(g_animationDuration);
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            running = animation;
        }
    }
}

void StructureFieldsView::closeGap()
{
    // With no gap open, skipping avoids a relayout on every drag event that misses.
    if (!pending_.valid)
        return;
    pending_ = {};
    place(false, false);
}

QSize StructureFieldsView::sizeHint() const
{
    // The height follows `contentHeight_` as measured by `updateGeometryModel`.
    return {542, contentHeight_};
}

QSize StructureFieldsView::minimumSizeHint() const
{
    return {300, contentHeight_};
}

void StructureFieldsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width change reflows every row; a change in height alone only needs the boxes that have
    // newly come into sight.
    if (geometry_.frames().isEmpty() || event->oldSize().width() != width())
        place(false);
    else if (!placing_ && buildInSight())
        place(false);
}

void StructureFieldsView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The scroll area scrolls by moving the column.
    if (!placing_ && buildInSight())
        place(false);
}

bool StructureFieldsView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this); // the viewport: its height is the sight
    return QWidget::event(event);
}

bool StructureFieldsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !placing_ && buildInSight())
        place(false);
    return QWidget::eventFilter(watched, event);
}

namespace {

bool isTabStop(const QWidget* w)
{
    // A widget with a focus proxy is skipped, so Tab lands on the proxy itself.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible() &&
           !w->focusProxy();
}

// The next or previous tab stop after `from` inside `box`, in the focus chain.
QWidget* tabStopWithin(const QWidget* box, QWidget* from, bool next)
{
    // Stops when the chain wraps back to `from` or leaves the box.
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain();
         w && w != from && box->isAncestorOf(w);
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isTabStop(w))
            return w;
    }
    return nullptr;
}

QWidget* lastTabStopIn(QWidget* box)
{
    QWidget* last = nullptr;
    // Starting from the box itself yields its first tab stop; the loop then walks on to the last
    // one.
    for (QWidget* w = tabStopWithin(box, box, true); w; w = tabStopWithin(box, w, true))
        last = w;
    return last;
}

} // namespace

bool StructureFieldsView::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    StructureFieldEditor* from =
        focus && isAncestorOf(focus) ? StructureFieldEditor::holding(focus) : nullptr;
    if (!from)
        return QWidget::focusNextPrevChild(next);
    QWidget* to = tabStopWithin(from, focus, next);
    if (!to) {
        // Boxes are built out of order, so the focus chain cannot say which box comes next.
        QList<int> keys;
        for (const QList<int>& row : controller_.rows())
            keys.append(row);
        const int step = next ? 1 : -1;
        // `from`'s position in the flattened row order; the walk goes one key at a time until a
        // box with a tab stop turns up.
        for (int i = int(keys.indexOf(from->key())) + step; !to && i >= 0 && i < keys.size();
             i += step) {
            // `editor` builds and places a box that is not built yet, so it has widgets to focus;
            // a box with no tab stop is passed over.
            if (StructureFieldEditor* box = editor(keys.at(i)))
                to = next ? tabStopWithin(box, box, true) : lastTabStopIn(box);
        }
    }
    if (!to) {
        // Past the first or last box: to what stands before or after the column.
        for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            // Widgets inside the column and widgets in another window are left out.
            if (!isAncestorOf(w) && w->window() == window() && isTabStop(w)) {
                to = w;
                break;
            }
        }
    }
    if (!to)
        return QWidget::focusNextPrevChild(next);
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Only widgets inside the column are scrolled into view.
    if (isAncestorOf(to))
        ensureVisible(to);
    return true;
}

void StructureFieldsView::ensureVisible(QWidget* widget)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // The nearest scroll area among the ancestors does the scrolling.
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(widget);
            return;
        }
    }
}

QMimeData* StructureFieldsView::dragDataFor(int key) const
{
    // The main field's row is fixed, whatever its box looks like now.
    const int row = rowOfKey(key);
    // Row 0 is the main field's row, and -1 means the key is gone; neither can be dragged.
    if (row <= 0)
        return nullptr;
    return StructureDrag::make(StructureDrag::kFieldType, owner_, key);
}

void StructureFieldsView::startFieldDrag(int key)
{
    QMimeData* data = dragDataFor(key);
    if (!data)
        return;
    StructureFieldEditor* e = editors_.value(key);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Sized in device pixels: a 500×80 box at ratio 2 gives a 1000×160 pixmap drawn at ratio 2.
    QPixmap picture(e->size() * e->devicePixelRatioF());
    picture.setDevicePixelRatio(e->devicePixelRatioF());
    picture.fill(Qt::transparent);
    {
        QPixmap grabbed = e->grab();
        QPainter painter(&picture);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, grabbed);
    }
    drag->setPixmap(picture);
    // Keeps the cursor over the same point of the box that it grabbed.
    drag->setHotSpot(e->mapFromGlobal(QCursor::pos()));
    // `exec` blocks until the drag ends; the gap may still be open, for example after a drop
    // elsewhere, so it is closed.
    drag->exec(Qt::MoveAction);
    closeGap();
}

std::optional<StructureFieldsView::Dragged>
StructureFieldsView::dragged(const QMimeData* data) const
{
    // A palette payload counts only from this column's own palette, and only when its index names
    // an entry.
    if (const auto index = StructureDrag::read(data, StructureDrag::kPaletteType, paletteOwner_)) {
        if (FieldPalette::entry(*index))
            return Dragged{true, *index};
        return std::nullopt;
    }
    if (const auto key = StructureDrag::read(data, StructureDrag::kFieldType, owner_)) {
        // A field payload counts only from this column, and never for the main row.
        if (rowOfKey(*key) > 0)
            return Dragged{false, *key};
    }
    return std::nullopt;
}

void StructureFieldsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dragged(event->mimeData())) {
        event->ignore();
        return;
    }
    event->accept();
    // Opens the gap at once instead of waiting for the first move.
    dragMoveEvent(event);
}

void StructureFieldsView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto what = dragged(event->mimeData());
    if (!what) {
        closeGap();
        event->ignore();
        return;
    }
    // -1 for a palette entry, which has no row of its own.
    const int draggedRow = what->fromPalette ? -1 : rowOfKey(what->value);
    const DropTarget target = geometry_.dropAt(event->position(), draggedRow);
    if (!target.valid) {
        closeGap();
        // Ignoring with a 1×1 rectangle asks for a fresh move event on the next pixel, so the gap
        // follows the cursor.
        event->ignore(QRect(event->position().toPoint(), QSize(1, 1)));
        return;
    }
    // The layout is redone only when the drop target changes.
    if (!(target == pending_)) {
        pending_ = target;
        place(false, false);
    }
    event->setDropAction(what->fromPalette ? Qt::CopyAction : Qt::MoveAction);
    event->accept(QRect(event->position().toPoint(), QSize(1, 1)));
}

void StructureFieldsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    closeGap();
    QWidget::dragLeaveEvent(event);
}

void StructureFieldsView::dropEvent(QDropEvent* event)
{
    const auto what = dragged(event->mimeData());
    const int draggedRow = what && !what->fromPalette ? rowOfKey(what->value) : -1;
    const DropTarget target = geometry_.dropAt(event->position(), draggedRow);
    if (!what || !target.valid) {
        closeGap();
        event->ignore();
        return;
    }
    // Both calls report whether the controller accepted the change.
    const bool done = what->fromPalette
                          ? controller_.addField(what->value, target.index, target.location)
                          : controller_.moveField(what->value, target.index, target.location);
    // A refused change leaves the rows as they were: only the gap closes.
    closeGap();
    if (done) {
        event->setDropAction(what->fromPalette ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

#include "moc_StructureFieldsView.cpp"

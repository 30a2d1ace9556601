#include "StructureFieldsView.h"

#include "FieldPalette.h"
#include "StructureController.h"
#include "StructureDrag.h"
#include "StructureFieldEditor.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
int g_animationDuration = 150;
}

void StructureFieldsView::setAnimationDuration(int milliseconds)
{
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

QList<StructureFieldEditor*> StructureFieldsView::editors() const
{
    QList<StructureFieldEditor*> list;
    for (const QList<int>& row : controller_.rows()) {
        for (int key : row) {
            if (StructureFieldEditor* e = editors_.value(key))
                list.append(e);
        }
    }
    return list;
}

void StructureFieldsView::syncEditors()
{
    QSet<int> shown;
    for (const QList<int>& row : controller_.rows()) {
        for (int key : row) {
            shown.insert(key);
            if (editors_.contains(key)) {
                editors_.value(key)->refresh();
                continue;
            }
            auto* e = new StructureFieldEditor(controller_, key, this);
            connect(e, &StructureFieldEditor::heightChanged, this, [this] { place(true); });
            connect(e, &StructureFieldEditor::dragRequested, this,
                    [this](int k) { startFieldDrag(k); });
            editors_.insert(key, e);
            // A new box appears at its place rather than flying in.
            e->setGeometry(QRect());
            e->show();
        }
    }
    // Later: the remove button of a box being removed is still in its click.
    for (auto it = editors_.begin(); it != editors_.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        animations_.remove(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = editors_.erase(it);
    }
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
    QList<QList<qreal>> heights;
    for (const QList<int>& row : controller_.rows()) {
        QList<qreal> h;
        for (int key : row) {
            StructureFieldEditor* e = editors_.value(key);
            h.append(e ? e->sizeHint().height() : 0);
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
    if (remeasure)
        updateGeometryModel();
    const QList<QList<QRectF>> frames = geometry_.frames(pending_);
    const StructureRows& rows = controller_.rows();
    for (int r = 0; r < rows.size() && r < frames.size(); ++r) {
        for (int i = 0; i < rows.at(r).size() && i < frames.at(r).size(); ++i) {
            StructureFieldEditor* e = editors_.value(rows.at(r).at(i));
            if (!e)
                continue;
            const QRect target = frames.at(r).at(i).toAlignedRect();
            QPointer<QPropertyAnimation>& running = animations_[e];
            if (!running && e->geometry() == target)
                continue;
            if (running)
                running->stop();
            if (!animated || g_animationDuration == 0 || e->geometry().isEmpty() ||
                e->geometry() == target) {
                e->setGeometry(target);
                continue;
            }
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
    if (!pending_.valid)
        return;
    pending_ = {};
    place(false, false);
}

QSize StructureFieldsView::sizeHint() const
{
    return {542, contentHeight_};
}

QSize StructureFieldsView::minimumSizeHint() const
{
    return {300, contentHeight_};
}

void StructureFieldsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (geometry_.frames().isEmpty() || event->oldSize().width() != width())
        place(false);
}

QMimeData* StructureFieldsView::dragDataFor(int key) const
{
    // The main field's row is fixed, whatever its box looks like now.
    const int row = rowOfKey(key);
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
    drag->setHotSpot(e->mapFromGlobal(QCursor::pos()));
    drag->exec(Qt::MoveAction);
    closeGap();
}

std::optional<StructureFieldsView::Dragged>
StructureFieldsView::dragged(const QMimeData* data) const
{
    if (const auto index = StructureDrag::read(data, StructureDrag::kPaletteType, paletteOwner_)) {
        if (FieldPalette::entry(*index))
            return Dragged{true, *index};
        return std::nullopt;
    }
    if (const auto key = StructureDrag::read(data, StructureDrag::kFieldType, owner_)) {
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
    const int draggedRow = what->fromPalette ? -1 : rowOfKey(what->value);
    const DropTarget target = geometry_.dropAt(event->position(), draggedRow);
    if (!target.valid) {
        closeGap();
        event->ignore(QRect(event->position().toPoint(), QSize(1, 1)));
        return;
    }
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

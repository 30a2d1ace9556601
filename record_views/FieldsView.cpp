#include "FieldsView.h"

#include "FieldEditor.h"
#include "FieldType.h"
#include "ImageFitting.h"
#include "LargeTextFieldEditor.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>

namespace {
constexpr double kHiddenRowHeight = 20; // a hidden created/modified row keeps this much
}

FieldsView::FieldsView(QWidget* parent) : QWidget(parent)
{
    // The form itself takes the focus a window hands out when it is activated, so that no
    // editor starts an edit by itself; tabbing in passes it on to the first editor.
    setFocusPolicy(Qt::TabFocus);
}

void FieldsView::setArray(const QList<Row>& rows)
{
    // Editors that stay are left shown: hiding one that holds the focus would hand the focus
    // on, and hiding and showing a hundred editors is most of the cost of a record move.
    QSet<FieldEditor*> staying;
    for (const Row& row : rows)
        for (FieldEditor* editor : row)
            staying.insert(editor);
    const QList<Row> leaving = rows_;
    rows_ = rows;
    for (const Row& row : leaving)
        for (FieldEditor* editor : row)
            if (editor && editor->parentWidget() == this && !staying.contains(editor))
                editor->hide();
    for (const Row& row : rows) {
        for (FieldEditor* editor : row) {
            if (editor->parentWidget() != this)
                editor->setParent(this);
            if (auto* large = qobject_cast<LargeTextFieldEditor*>(editor)) {
                disconnect(large, &LargeTextFieldEditor::viewGrew, this, nullptr);
                connect(large, &LargeTextFieldEditor::viewGrew, this,
                        [this, large](double delta) { largeTextFieldDidGrow(large, delta); });
            }
        }
    }
    placeRows();
}

FieldEditor* FieldsView::createdModifiedRow() const
{
    if (rows_.isEmpty() || rows_.last().size() != 1)
        return nullptr;
    FieldEditor* last = rows_.last().first();
    return last->type() == FieldType::CreationTime ? last : nullptr;
}

void FieldsView::placeRows()
{
    placing_ = true;
    const double w = width();
    // A copy: an editor laid out here can save, and a save can hand the view new rows.
    const QList<Row> rows = rows_;
    QList<QList<double>> heights;
    for (const Row& row : rows) {
        QList<double> rowHeights;
        for (FieldEditor* editor : row) {
            editor->resize(int(w / row.size()), editor->height());
            rowHeights.append(editor->viewHeight());
        }
        heights.append(rowHeights);
    }
    const FormGeometry::RowFrames frames = FormGeometry::layoutRows(heights, w);
    for (int r = 0; r < rows.size(); ++r) {
        for (int i = 0; i < rows[r].size(); ++i) {
            FieldEditor* editor = rows[r][i];
            editor->setGeometry(frames.frames[r][i].toAlignedRect());
            editor->show();
        }
    }
    totalHeight_ = frames.totalHeight;
    if (FieldEditor* row = createdModifiedRow()) {
        row->setVisible(showCreatedModified_);
        if (!showCreatedModified_)
            totalHeight_ -= row->viewHeight() - kHiddenRowHeight;
    }
    placing_ = false;
    applyHeight();
}

void FieldsView::setVisibleHeight(double height)
{
    visibleHeight_ = height;
    applyHeight();
}

void FieldsView::applyHeight()
{
    // The top offset lies above the rows; keep it inside the view.
    const double h =
        FormGeometry::formHeight(totalHeight_ + FormGeometry::kTopOffset, visibleHeight_);
    if (int(std::ceil(h)) != height()) {
        placing_ = true;
        resize(width(), int(std::ceil(h)));
        setMinimumHeight(int(std::ceil(h)));
        placing_ = false;
    }
}

void FieldsView::setShowCreatedEditedDateFields(bool show)
{
    if (show == showCreatedModified_)
        return;
    showCreatedModified_ = show;
    FieldEditor* row = createdModifiedRow();
    if (!row)
        return;
    const double d = row->viewHeight() - kHiddenRowHeight;
    row->setVisible(show);
    totalHeight_ += show ? d : -d;
    applyHeight();
}

void FieldsView::largeTextFieldDidGrow(FieldEditor* editor, double delta)
{
    int r = -1;
    for (int i = 0; i < rows_.size() && r < 0; ++i)
        if (rows_[i].contains(editor))
            r = i;
    if (r < 0)
        return;
    std::optional<double> partner;
    for (FieldEditor* other : std::as_const(rows_[r]))
        if (other != editor)
            partner = other->viewHeight();
    const double g = FormGeometry::rowGrowth(editor->viewHeight(), delta, partner);
    totalHeight_ += g;
    const int y = editor->y();
    placing_ = true;
    editor->resize(editor->width(), editor->viewHeight());
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->y() > y)
            widget->move(widget->x(), int(widget->y() + g));
    }
    placing_ = false;
    applyHeight();
}

void FieldsView::setBackgroundImage(const QImage& image)
{
    color_ = QApplication::palette().color(QPalette::Window);
    background_ = image;
    update();
}

void FieldsView::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void FieldsView::setBackgroundForPrint()
{
    backgroundForPrint_ = true;
    update();
}

void FieldsView::setNormalBackground()
{
    backgroundForPrint_ = false;
    update();
}

void FieldsView::resizeWithPrintInfo(const FormGeometry::PageGeometry& page, bool fitToPage,
                                     double originalWidth)
{
    resize(int(FormGeometry::printWidth(page, fitToPage, originalWidth)), height());
}

QList<QRectF> FieldsView::pagesWithPrintInfo(const FormGeometry::PageGeometry& page) const
{
    QList<QRectF> frames;
    for (const Row& row : rows_)
        for (FieldEditor* editor : row)
            if (editor->isVisibleTo(this))
                frames.append(QRectF(editor->geometry()));
    return FormGeometry::pageRects(frames, QSizeF(size()), page);
}

void FieldsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Printed without its background, the form has neither the picture nor the colour.
    if (backgroundForPrint_ && !printBackground_)
        return;
    if (!background_.isNull()) {
        const QImage fitted = ImageFitting::fittedIn(background_, QSizeF(size()));
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(fitted));
    } else if (color_.isValid()) {
        painter.fillRect(event->rect(), color_);
    }
}

void FieldsView::mousePressEvent(QMouseEvent* event)
{
    // A click on the form's background ends any edit in it.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

void FieldsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (placing_)
        return;
    if (event->oldSize().width() != width()) {
        emit rebuildLabelLength();
        placeRows();
    }
}

QList<QPair<FieldEditor*, QWidget*>> FieldsView::keyViews() const
{
    QList<QPair<FieldEditor*, QWidget*>> views;
    for (const Row& row : rows_)
        for (FieldEditor* editor : row)
            if (QWidget* control = editor->focusControl();
                control && control->isVisibleTo(this) && control->isEnabled())
                views.append({editor, control});
    return views;
}

void FieldsView::focusKeyView(const QPair<FieldEditor*, QWidget*>& keyView, bool forward)
{
    keyView.second->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(keyView.first, 0, 0);
            break;
        }
}

bool FieldsView::focusNextPrevChild(bool next)
{
    const QWidget* focus = QApplication::focusWidget();
    // A control hidden while it had the focus (a closing date picker, an editor taken away)
    // passes the focus on: it stays with the form, since the next editor would start an edit
    // the user never asked for.
    if (focus && isAncestorOf(focus) && !focus->isVisible()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    const QList<QPair<FieldEditor*, QWidget*>> views = keyViews();
    qsizetype at = -1;
    for (qsizetype i = 0; i < views.size() && at < 0; ++i)
        if (views.at(i).second == focus || views.at(i).second->isAncestorOf(focus))
            at = i;
    if (views.isEmpty() || (at < 0 && focus != this))
        return QWidget::focusNextPrevChild(next);
    // The last editor is followed by the first one, and the first preceded by the last.
    const qsizetype count = views.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    focusKeyView(views.at(to), next);
    return true;
}

void FieldsView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const bool forward = event->reason() == Qt::TabFocusReason;
    if (!forward && event->reason() != Qt::BacktabFocusReason)
        return;
    const QList<QPair<FieldEditor*, QWidget*>> views = keyViews();
    if (!views.isEmpty())
        focusKeyView(forward ? views.first() : views.last(), forward);
}

#include "moc_FieldsView.cpp"

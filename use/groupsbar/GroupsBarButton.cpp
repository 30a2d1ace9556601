/*
 * A checkable button for the groups bar that passes presses, double clicks, right clicks and drags
 * on to its GroupsBarView, and draws its border from selection and hover. A left press selects
 * through the bar. The first move with the left button still down asks the bar whether to start a
 * group drag, whose payload is the title. The bar judges record drags over the button; an accepted
 * drag checks an unselected button only while it hovers, and dropLeft undoes that. Without a bar
 * set, no bar call is made.
 */
#include "GroupsBarButton.h"

#include "GroupsBarDrags.h"
#include "GroupsBarLayout.h"
#include "GroupsBarView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

QFont barFont()
{
    QFont font = QApplication::font();
    // The size is fixed at 11 points, and widthForTitle measures with this same font, so the
    // measured width matches the drawn text.
    font.setPointSizeF(11);
    return font;
}

} // namespace

GroupsBarButton::GroupsBarButton(const QString& title, bool smart, QWidget* parent)
    : QPushButton(parent), smart_(smart)
{
    setObjectName(QStringLiteral("groupButton"));
    setCheckable(true);
    setChecked(false);
    setFont(barFont());
    setAcceptDrops(true);
    // A click leaves the keyboard where it was; Ctrl+Tab, then Tab, reach the bar.
    setFocusPolicy(Qt::TabFocus);
    showBorder(false);
    setTitle(title);
}

double GroupsBarButton::widthForTitle(const QString& title, bool smart)
{
    return GroupsBarLayout::buttonWidth(QFontMetricsF(barFont()).horizontalAdvance(title), smart);
}

void GroupsBarButton::setTitle(const QString& title)
{
    setText(title);
    // The position (5, 1) and height 22 are fixed here. The width rounds the layout width up, so
    // 40.2 becomes 41.
    setGeometry(5, 1, int(std::ceil(widthForTitle(title, smart_))), 22);
}

void GroupsBarButton::setSelected(bool selected)
{
    setChecked(selected);
    showBorder(underMouse());
}

void GroupsBarButton::showBorder(bool hovered)
{
    // A selected button shows its border at all times, another one while the mouse is inside.
    setFlat(!isChecked() && !hovered);
}

void GroupsBarButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    showBorder(true);
}

void GroupsBarButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    showBorder(false);
}

void GroupsBarButton::mousePressEvent(QMouseEvent* event)
{
    // The right button goes only to the bar, with the point in this button's coordinates;
    // QPushButton never sees it.
    if (event->button() == Qt::RightButton) {
        if (bar_)
            bar_->buttonRightMouse(this, event->position().toPoint());
        return;
    }
    // Neither press nor release reaches QPushButton, so the button never toggles by itself; its
    // checked state changes only through setSelected, dropEntered and dropLeft.
    if (event->button() == Qt::LeftButton)
        leftPressed();
}

void GroupsBarButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    leftPressed();
    // A double click first runs the same press steps, then asks the bar for a rename.
    if (bar_)
        bar_->buttonDoubleClick(this);
}

void GroupsBarButton::leftPressed()
{
    dragging_ = false;
    mouseDown_ = true;
    // An already selected button is not selected again.
    if (!isSelected() && bar_)
        bar_->buttonSelected(this);
}

void GroupsBarButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseDown_ || !(event->buttons() & Qt::LeftButton))
        return;
    // The bar is asked once per press: clearing mouseDown_ at the first move means a refused drag
    // is not retried until the next press.
    mouseDown_ = false;
    if (bar_ && bar_->buttonShouldStartDrag(this, event->modifiers()))
        startGroupDrag();
}

void GroupsBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    mouseDown_ = false;
    event->accept();
}

void GroupsBarButton::startGroupDrag()
{
    dragging_ = true;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    GroupsBarDrags::writeButtonTitle(*data, title());
    drag->setMimeData(data);
    // The drag image is the button drawn at half opacity on a transparent background.
    QPixmap snapshot(size());
    snapshot.fill(Qt::transparent);
    {
        QPainter painter(&snapshot);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, grab());
    }
    drag->setPixmap(snapshot);
    // The bar may be rebuilt, or its window closed, while the drag runs.
    const QPointer<GroupsBarButton> self(this);
    // exec runs a nested event loop until the drag ends, which is why the guard above is needed.
    drag->exec(Qt::IgnoreAction | Qt::MoveAction);
    // The bar gets the global cursor position and the modifiers held at the end, and uses them to
    // decide what the drag meant.
    if (self && bar_)
        bar_->buttonDragEnded(this, QCursor::pos(), QApplication::queryKeyboardModifiers());
}

bool GroupsBarButton::dropEntered(const QMimeData& data, const QObject* source)
{
    if (!bar_ || !bar_->buttonAcceptsDrop(this, data, source))
        return false;
    if (!isSelected()) {
        // The button is remembered as switched on only for this drag, so dropLeft can switch it
        // off again.
        deselectAfterDrag_ = true;
        setChecked(true);
    }
    return true;
}

void GroupsBarButton::dropLeft()
{
    if (deselectAfterDrag_) {
        deselectAfterDrag_ = false;
        setChecked(false);
    }
}

void GroupsBarButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dropEntered(*event->mimeData(), event->source())) {
        event->ignore();
        return;
    }
    // The drop is reported as a copy, as is the accepted drop below.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void GroupsBarButton::dragLeaveEvent(QDragLeaveEvent* event)
{
    QPushButton::dragLeaveEvent(event);
    dropLeft();
}

void GroupsBarButton::dropEvent(QDropEvent* event)
{
    // The temporary check is undone before the bar acts on the drop.
    dropLeft();
    const bool taken = bar_ && bar_->buttonDragPerform(this, *event->mimeData(), event->source());
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

#include "moc_GroupsBarButton.cpp"

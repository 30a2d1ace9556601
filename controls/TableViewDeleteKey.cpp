/*
 * Routes key presses and right clicks of a table view to its signals instead of the view's own
 * handling. event() passes each key press through the static routeKey(), together with whether
 * anything is connected to each signal. The mouse handlers call reportRightClick(), which records
 * the button so that the moves and the release of that same press are swallowed too. The Copy
 * shortcut puts selectedRowsText() on the clipboard.
 */
#include "TableViewDeleteKey.h"

#include "ViewUtilities.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>

TableViewDeleteKey::TableViewDeleteKey(QWidget* parent) : QTableView(parent) {}

TableViewDeleteKey::KeyRoute TableViewDeleteKey::routeKey(int key, Qt::KeyboardModifiers modifiers,
                                                          int rowCount, bool deleteHandled,
                                                          bool tabHandled)
{
    // With no rows every key goes to the view, Delete and Tab included.
    if (rowCount <= 0)
        return KeyRoute::Platform;
    // Delete with no listener is accepted and dropped, so it reaches neither the view nor a parent
    // widget; Tab with no listener keeps its usual focus move.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return deleteHandled ? KeyRoute::ReportDelete : KeyRoute::Swallow;
    // Shift+Tab arrives as Backtab and keeps its usual meaning.
    if (key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier))
        return tabHandled ? KeyRoute::ReportTab : KeyRoute::Platform;
    return KeyRoute::Platform;
}

bool TableViewDeleteKey::isRightClick(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    return button == Qt::RightButton ||
           (button == Qt::LeftButton && (modifiers & Qt::MetaModifier));
}

int TableViewDeleteKey::rightClickRow(int rowUnderPoint, int rowCount)
{
    if (rowCount <= 0)
        return 0;
    // Example: with 5 rows, a click below the last row gets rowAt() -1 and reports 5, while a
    // click on row 2 reports 2; an empty table reports 0 wherever it is clicked.
    return isExistingRow(rowUnderPoint, rowCount) ? rowUnderPoint : rowCount;
}

int TableViewDeleteKey::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

bool TableViewDeleteKey::event(QEvent* event)
{
    // Tab must be seen before the widget's own focus chain takes it.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The view's own copy takes the current cell alone; the key copies what Edit > Copy does.
        if (key->matches(QKeySequence::Copy) && selectionModel() &&
            selectionModel()->hasSelection()) {
            QGuiApplication::clipboard()->setText(selectedRowsText(*this));
            event->accept();
            return true;
        }
        // Connections are checked on each key press, so a listener connected or disconnected later
        // changes the routing at once.
        const KeyRoute route = routeKey(
            key->key(), key->modifiers(), rowCount(),
            isSignalConnected(QMetaMethod::fromSignal(&TableViewDeleteKey::tableDeleteKey)),
            isSignalConnected(QMetaMethod::fromSignal(&TableViewDeleteKey::tableTabKey)));
        switch (route) {
        case KeyRoute::ReportDelete:
            event->accept();
            emit tableDeleteKey();
            return true;
        case KeyRoute::ReportTab:
            event->accept();
            emit tableTabKey();
            return true;
        case KeyRoute::Swallow:
            event->accept();
            return true;
        case KeyRoute::Platform:
            break;
        }
    }
    return QTableView::event(event);
}

bool TableViewDeleteKey::reportRightClick(QMouseEvent* event)
{
    if (!isRightClick(event->button(), event->modifiers()))
        return false;
    // Kept until this button is released, so that the drag and the release of this press leave the
    // view's selection alone.
    reportedButton_ = event->button();
    event->accept();
    const QPoint at = event->position().toPoint();
    // The global position goes to the listener along with the table, so it can place a menu at the
    // click.
    emit rightMouseWithEvent(this, event->globalPosition().toPoint(),
                             rightClickRow(rowAt(at.y()), rowCount()));
    return true;
}

void TableViewDeleteKey::mousePressEvent(QMouseEvent* event)
{
    if (!reportRightClick(event))
        QTableView::mousePressEvent(event);
}

void TableViewDeleteKey::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!reportRightClick(event))
        QTableView::mouseDoubleClickEvent(event);
}

void TableViewDeleteKey::mouseMoveEvent(QMouseEvent* event)
{
    // A reported press is not the view's: it must not drag out a selection either.
    if (reportedButton_ != Qt::NoButton && event->buttons() == reportedButton_)
        event->accept();
    else
        QTableView::mouseMoveEvent(event);
}

void TableViewDeleteKey::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the release of the reported button clears it; the release of any other button goes to
    // the view and the reported one stays pending.
    if (reportedButton_ != Qt::NoButton && event->button() == reportedButton_) {
        reportedButton_ = Qt::NoButton;
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TableViewDeleteKey::contextMenuEvent(QContextMenuEvent* event)
{
    // The right click was already reported: no second menu from an enclosing widget.
    if (event->reason() == QContextMenuEvent::Mouse &&
        isSignalConnected(QMetaMethod::fromSignal(&TableViewDeleteKey::rightMouseWithEvent)))
        event->accept();
    else
        QTableView::contextMenuEvent(event);
}

#include "moc_TableViewDeleteKey.cpp"

/*
 * Emits setHighlighted(true) on focus-in and setHighlighted(false) on focus-out, each before the
 * table's own handling. Both are emitted only when KeyboardFocus::movesKeyboardFocus accepts the
 * reason.
 */
#include "FocusReportingTable.h"

#include "KeyboardFocus.h"

#include <QFocusEvent>

FocusReportingTable::FocusReportingTable(QWidget* parent) : QTableView(parent) {}

void FocusReportingTable::focusInEvent(QFocusEvent* event)
{
    if (KeyboardFocus::movesKeyboardFocus(event->reason()))
        emit setHighlighted(true);
    QTableView::focusInEvent(event);
}

void FocusReportingTable::focusOutEvent(QFocusEvent* event)
{
    // The same filter as focus-in, so reasons skipped there never clear a highlight here.
    if (KeyboardFocus::movesKeyboardFocus(event->reason()))
        emit setHighlighted(false);
    QTableView::focusOutEvent(event);
}

#include "moc_FocusReportingTable.cpp"

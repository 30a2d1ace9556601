/*
 * Decides and carries out the Edit menu commands on the focused widget, by its type: line edits
 * (also the one inside a spin or date box), text and plain text edits, tables for Copy, and other
 * item views for Select All. canPerform gives the menu item's enabled state, and perform checks it
 * again before acting. Tags other than the five text commands are refused.
 */
#include "FocusedTextCommands.h"

#include "MenuCommandTag.h"
#include "ViewUtilities.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>

namespace {

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// A spin or date box edits through the line edit inside it.
QLineEdit* lineEditOf(QWidget* focus)
{
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return line;
    // The first line edit child found; null when the box has none, and canPerform then refuses.
    if (auto* box = qobject_cast<QAbstractSpinBox*>(focus))
        return box->findChild<QLineEdit*>();
    return nullptr;
}

bool canPerformOnLine(int tag, const QLineEdit& line)
{
    // What a password field holds is never handed to the clipboard.
    const bool hidden = line.echoMode() != QLineEdit::Normal;
    switch (tag) {
    case MenuCut:
        return line.hasSelectedText() && !line.isReadOnly() && !hidden;
    case MenuCopy:
        return line.hasSelectedText() && !hidden;
    case MenuPaste:
        // Paste is allowed without a selection and in a password field, since it only brings text
        // in.
        return !line.isReadOnly() && clipboardHasText();
    case MenuDelete:
        // Delete removes the selection without touching the clipboard, so a hidden field may use
        // it.
        return line.hasSelectedText() && !line.isReadOnly();
    case MenuSelectAll:
        return !line.text().isEmpty();
    default:
        return false;
    }
}

void performOnLine(int tag, QLineEdit& line)
{
    switch (tag) {
    case MenuCut:
        line.cut();
        break;
    case MenuCopy:
        line.copy();
        break;
    case MenuPaste:
        line.paste();
        break;
    case MenuDelete:
        line.del();
        break;
    case MenuSelectAll:
        line.selectAll();
        break;
    default:
        break;
    }
}

// QTextEdit and QPlainTextEdit share these members but no base that has them.
template <typename Edit> bool canPerformOnText(int tag, const Edit& edit)
{
    const bool selected = edit.textCursor().hasSelection();
    switch (tag) {
    case MenuCut:
    case MenuDelete:
        return selected && !edit.isReadOnly();
    case MenuCopy:
        return selected;
    case MenuPaste:
        return !edit.isReadOnly() && edit.canPaste();
    case MenuSelectAll:
        return !edit.document()->isEmpty();
    default:
        return false;
    }
}

template <typename Edit> void performOnText(int tag, Edit& edit)
{
    switch (tag) {
    case MenuCut:
        edit.cut();
        break;
    case MenuCopy:
        edit.copy();
        break;
    case MenuPaste:
        edit.paste();
        break;
    case MenuDelete: {
        // Works on a copy of the cursor, which is set back so the view's cursor moves to where the
        // removed text was.
        QTextCursor cursor = edit.textCursor();
        cursor.removeSelectedText();
        edit.setTextCursor(cursor);
        break;
    }
    case MenuSelectAll:
        edit.selectAll();
        break;
    default:
        break;
    }
}

bool listSelectsAll(const QAbstractItemView& list)
{
    // Needs at least one row under the root and a mode that can hold more than one selected row;
    // single and no selection modes refuse it.
    const auto mode = list.selectionMode();
    return list.model() && list.model()->rowCount(list.rootIndex()) > 0 &&
           (mode == QAbstractItemView::ExtendedSelection ||
            mode == QAbstractItemView::MultiSelection);
}

} // namespace

namespace FocusedTextCommands {

QWidget* focusedWidget(QWidget* window)
{
    // The window's own record of its focus: an open menu does not change it.
    QWidget* focus = window ? window->focusWidget() : nullptr;
    // Without a window, or with no focus inside it, the application's focus widget is used.
    return focus ? focus : QApplication::focusWidget();
}

bool canPerform(int tag, QWidget* focus)
{
    // A null or disabled widget allows nothing.
    if (!focus || !focus->isEnabled())
        return false;
    if (const QLineEdit* line = lineEditOf(focus))
        return canPerformOnLine(tag, *line);
    if (const auto* text = qobject_cast<QTextEdit*>(focus))
        return canPerformOnText(tag, *text);
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return canPerformOnText(tag, *plain);
    // A table copies its selected rows (the one cell under the cursor would be a part of them).
    if (const auto* table = qobject_cast<QTableView*>(focus);
        table && tag == MenuCopy && table->selectionModel())
        return table->selectionModel()->hasSelection();
    // A table reaches here for every tag but Copy, or when it has no selection model, so Select
    // All works on tables too.
    if (const auto* list = qobject_cast<QAbstractItemView*>(focus))
        return tag == MenuSelectAll && listSelectsAll(*list);
    return false;
}

void perform(int tag, QWidget* focus)
{
    // Checking again here means a command sent without the menu's validation still does nothing
    // when it could not run.
    if (!canPerform(tag, focus))
        return;
    if (QLineEdit* line = lineEditOf(focus))
        performOnLine(tag, *line);
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        performOnText(tag, *text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        performOnText(tag, *plain);
    else if (auto* table = qobject_cast<QTableView*>(focus); table && tag == MenuCopy)
        QGuiApplication::clipboard()->setText(selectedRowsText(*table));
    else if (auto* list = qobject_cast<QAbstractItemView*>(focus))
        list->selectAll();
}

} // namespace FocusedTextCommands

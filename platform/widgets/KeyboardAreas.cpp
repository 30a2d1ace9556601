/*
 * Moves the keyboard between the marked areas of a window, and into a view, by walking the
 * window's focus chain. install binds Ctrl+Tab to move forward and both Ctrl+Shift forms to move
 * back; move groups the controls by their nearest marked ancestor, in chain order, and lets
 * firstControlIn pick where to land. A control that takesTab rejects is never chosen.
 */
#include "KeyboardAreas.h"

#include <QApplication>
#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kAreaProperty = "keyboardArea";
const char* const kStartProperty = "keyboardStart";

bool takesTab(const QWidget* widget, const QWidget* window)
{
    if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus) ||
        !widget->isEnabled() || !widget->isVisible() || widget->focusProxy())
        return false;
    // A panel closed to no height is shown but not seen.
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (w->width() <= 0 || w->height() <= 0)
            return false;
    return true;
}

// The first control that takes the focus by Tab from `from` on within `area`: a scroll area
// gives way to the controls it holds (the card form to its first field).
QWidget* firstControlIn(QWidget* area, QWidget* from, const QWidget* window)
{
    QWidget* found = nullptr;
    for (QWidget* w = from;; w = w->nextInFocusChain()) {
        // `from` lies in the area and takes Tab, so it is found first; if the next such control
        // lies inside it (a scroll area's field), that one wins, else `from` does.
        if ((w == area || area->isAncestorOf(w)) && takesTab(w, window)) {
            if (!found)
                found = w;
            else if (found->isAncestorOf(w))
                return w;
            else
                return found;
        }
        if (w->nextInFocusChain() == from)
            return found;
    }
}

// The nearest marked widget from `widget` up, short of the window itself; else the widget itself,
// an area of its own.
QWidget* areaOf(QWidget* widget, const QWidget* window)
{
    for (QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (w->property(kAreaProperty).toBool())
            return w;
    return widget;
}

} // namespace

void KeyboardAreas::install(QWidget* window)
{
    const auto add = [window](const QKeySequence& keys, bool forward) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [window, forward] { move(window, forward); });
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), true);
    // Shift+Tab arrives as Backtab, with or without Shift kept.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), false);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false);
}

void KeyboardAreas::mark(QWidget* widget)
{
    widget->setProperty(kAreaProperty, true);
}

void KeyboardAreas::markStart(QWidget* widget)
{
    widget->setProperty(kStartProperty, true);
}

bool KeyboardAreas::focusFirstIn(QWidget* view)
{
    const QWidget* window = view->window();
    // The view itself wins when it takes Tab, unless one of its descendants carries the start
    // mark.
    QWidget* first = takesTab(view, window) ? view : nullptr;
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (!view->isAncestorOf(w) || !takesTab(w, window))
            continue;
        if (w->property(kStartProperty).toBool()) {
            first = w;
            break;
        }
        if (!first)
            first = w;
    }
    if (!first)
        return false;
    first->setFocus(Qt::OtherFocusReason);
    return true;
}

bool KeyboardAreas::move(QWidget* window, bool forward)
{
    // The areas in the order of the window's focus chain, each with its first control.
    QList<QWidget*> areas;
    QList<QWidget*> firsts;
    // Each area keeps the first of its controls met in the chain; firstControlIn later starts its
    // search from that one.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!takesTab(w, window))
            continue;
        QWidget* area = areaOf(w, window);
        if (!areas.contains(area)) {
            areas.append(area);
            firsts.append(w);
        }
    }
    if (areas.isEmpty())
        return false;
    QWidget* focus = window->focusWidget();
    // -1 when nothing in the window has the focus, or when the focused widget's area is not among
    // those collected.
    const qsizetype at =
        focus && window->isAncestorOf(focus) ? areas.indexOf(areaOf(focus, window)) : -1;
    qsizetype next = 0;
    if (at < 0)
        next = forward ? 0 : areas.size() - 1;
    else
        next = (at + (forward ? 1 : areas.size() - 1)) % areas.size();
    // Only when the window has a single area and the focus is already in it.
    if (next == at)
        return false;
    QWidget* first = firstControlIn(areas.at(next), firsts.at(next), window);
    first->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

/*
 * Keeps the last popped-up menu in a static guarded pointer, detaches each new menu from its
 * parent, and schedules the previous one for deletion.
 */
#include "PopUpMenu.h"

#include <QMenu>
#include <QPointer>

namespace PopUpMenu {

void popUp(QMenu* menu, const QPoint& globalPosition)
{
    static QPointer<QMenu> shown;
    if (!menu)
        return;
    if (shown && shown != menu)
        shown->deleteLater();
    shown = menu;
    if (menu->parentWidget())
        menu->setParent(nullptr, menu->windowFlags());
    menu->popup(globalPosition);
}

} // namespace PopUpMenu

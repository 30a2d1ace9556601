/*
 * A menu action built only from a title and parent.
 */
#include "NSMenuItemUserInfo.h"

NSMenuItemUserInfo::NSMenuItemUserInfo(const QString& title, QObject* parent)
    : QAction(title, parent)
{
}

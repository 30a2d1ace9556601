#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>

#include <utility>

// How an item of any menu (menu bar, context menu, pop-up button) reaches its command.
//
// The command runs once the menu has returned to the event loop, never inside the menu's own
// handling of the click: a command that opens an alert (a modal loop) and closes a window there
// would otherwise free the window's menus while they are still on the stack. A command dropped
// because `context` went meanwhile is a command of something that is no longer there.
namespace MenuChoice {

template <typename Command>
QMetaObject::Connection connect(QAction* action, const QObject* context, Command command)
{
    return QObject::connect(action, &QAction::triggered, context, std::move(command),
                            Qt::QueuedConnection);
}

template <typename Command>
QAction* add(QMenu* menu, const QString& title, const QObject* context, Command command)
{
    QAction* action = menu->addAction(title);
    connect(action, context, std::move(command));
    return action;
}

} // namespace MenuChoice

/*
 * Builds the library's command menus: a fresh tile menu with Open on top, or a refill of the
 * action button's menu below its first item. Both use one shared list of commands that differs in
 * three titles. Each item stores its tag as action data and reads its enabled state once, when
 * built. Its command and tag go to `trigger` through the callback given to MenuChoice::connect.
 */
#include "TileMenus.h"

#include "MenuChoice.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace TileMenus {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("OpenSectionController", text);
}

void add(QMenu* menu, const char* title, LibraryCommand command, int tag, const Trigger& trigger,
         const Enabled& enabled)
{
    QAction* action = menu->addAction(tr(title));
    action->setData(tag);
    // The enabled state is read only here, so a menu reflects the state at the moment it was built
    // or refilled.
    action->setEnabled(enabled(command, tag));
    MenuChoice::connect(action, menu, [trigger, command, tag] { trigger(command, tag); });
}

// Everything but "Open": the tile menu and the action menu differ only in three titles.
void addCommands(QMenu* menu, bool tileMenu, const Trigger& trigger, const Enabled& enabled)
{
    add(menu, "Rename…", LibraryCommand::Rename, 0, trigger, enabled);
    add(menu, "Delete…", LibraryCommand::Delete, 0, trigger, enabled);
    add(menu, "Duplicate", LibraryCommand::Duplicate, 0, trigger, enabled);
    add(menu, tileMenu ? "Change Icon…" : "Icon…", LibraryCommand::ChangeIcon, 0, trigger, enabled);
    menu->addSeparator();

    QMenu* share = menu->addMenu(tr("Share"));
    // The three Mail items share one command and differ only in tag, as do the Export and
    // ExportDropbox items below; the tag is what tells them apart.
    add(share, "Email As Cardexo File", LibraryCommand::Mail, 221, trigger, enabled);
    add(share, "Email As CSV File…", LibraryCommand::Mail, 211, trigger, enabled);
    add(share, "Email This Template", LibraryCommand::Mail, 261, trigger, enabled);
    share->addSeparator();
    add(share, "Export…", LibraryCommand::Export, 0, trigger, enabled);
    add(share, "Export As CSV File…", LibraryCommand::Export, 1, trigger, enabled);
    share->addSeparator();
    add(share, tileMenu ? "Add Template to Library" : "Add to Template Library",
        LibraryCommand::Export, 2, trigger, enabled);

    QMenu* dropbox = menu->addMenu(tr("Dropbox"));
    add(dropbox, "Export…", LibraryCommand::ExportDropbox, 0, trigger, enabled);
    add(dropbox, "Export As CSV File…", LibraryCommand::ExportDropbox, 1, trigger, enabled);
    add(dropbox, "Export This Template", LibraryCommand::ExportDropbox, 2, trigger, enabled);
    menu->addSeparator();
    add(menu, tileMenu ? "Reset to Defaults…" : "Recover…", LibraryCommand::Recover, 0, trigger,
        enabled);
}
} // namespace

QMenu* buildTileMenu(QWidget* parent, const Trigger& trigger, const Enabled& enabled)
{
    auto* menu = new QMenu(parent);
    add(menu, "Open", LibraryCommand::Open, 0, trigger, enabled);
    menu->addSeparator();
    addCommands(menu, true, trigger, enabled);
    return menu;
}

void fillActionMenu(QMenu* menu, const Trigger& trigger, const Enabled& enabled)
{
    const QList<QAction*> actions = menu->actions();
    // Index 0, the button's title item, stays; every later item, separators included, is removed.
    for (int i = 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        // A submenu is deleted later rather than at once. An action whose parent is this menu is
        // deleted; any other action is only taken out.
        if (QMenu* submenu = actions[i]->menu())
            submenu->deleteLater();
        else if (actions[i]->parent() == menu)
            delete actions[i];
    }
    addCommands(menu, false, trigger, enabled);
}

} // namespace TileMenus

#pragma once

#include <QString>

#include <functional>

class QMenu;
class QWidget;

// The commands a database tile and the library's action button offer.
enum class LibraryCommand {
    Open,
    Rename,
    Delete,
    Duplicate,
    ChangeIcon,
    Mail,          // tag: the menu command tag 221, 211 or 261
    Export,        // tag: 0 bundle, 1 CSV, 2 template
    ExportDropbox, // tag as Export
    Recover,
};

namespace TileMenus {

using Trigger = std::function<void(LibraryCommand command, int tag)>;
using Enabled = std::function<bool(LibraryCommand command, int tag)>;

// The tile's own menu (context menu and menu button), built anew each time.
QMenu* buildTileMenu(QWidget* parent, const Trigger& trigger, const Enabled& enabled);
// Fills the action button's menu for the selected tile; the menu's first item (the button's
// title item) stays, every other item is replaced.
void fillActionMenu(QMenu* menu, const Trigger& trigger, const Enabled& enabled);

} // namespace TileMenus

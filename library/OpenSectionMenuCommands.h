#pragma once

#include "CommandTarget.h"
#include "TileMenus.h"

struct DBEntry;
class OpenSectionController;
class QMenu;

// The whole-database commands: as the command target of the menu bar (new, duplicate, delete,
// export, mail, the Dropbox and cloud-folder transfers, the next and previous database window,
// on the key database window's entry or the selected tile), and those of a tile's menu and the
// action menu.
class OpenSectionMenuCommands : public CommandTarget {
public:
    explicit OpenSectionMenuCommands(OpenSectionController& library);

    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    // A new menu for the tile of `entry`.
    QMenu* tileMenu(DBEntry* entry);
    // Whether a command of the tile and action menus is there to use.
    bool isCommandAvailable(LibraryCommand command, int tag) const;
    void runCommand(LibraryCommand command, int tag, DBEntry* entry);

private:
    OpenSectionController& library_;
};

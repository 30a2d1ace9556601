/*
 * A menu action that carries a row and column number besides its title.
 */
#include "NSMenuItemColRow.h"

NSMenuItemColRow::NSMenuItemColRow(const QString& title, QObject* parent) : QAction(title, parent)
{
}

void NSMenuItemColRow::setRow(int row, int col)
{
    // The row comes first in the arguments, ahead of the column.
    row_ = row;
    col_ = col;
}

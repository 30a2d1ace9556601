/*
 * Stores the sort direction and sets the icon to the matching arrow picture, which ControlLook
 * caches by name and replaces with a standard arrow when it is missing.
 */
#include "ButtonSortArrow.h"

#include "ControlLook.h"

ButtonSortArrow::ButtonSortArrow(QWidget* parent) : QPushButton(parent) {}

void ButtonSortArrow::setSortAsc(bool ascending)
{
    sort_ = ascending;
    setIcon(QIcon(ControlLook::namedPicture(arrowPictureName(ascending))));
}

QString ButtonSortArrow::arrowPictureName(bool ascending)
{
    return ascending ? QStringLiteral("arrowUp") : QStringLiteral("arrowDown");
}

#include "moc_ButtonSortArrow.cpp"

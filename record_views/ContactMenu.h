#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>

class QAction;
class QObject;
class QWidget;

// The action menu of a phone or e-mail value, shared by the card form and the record table:
// "Send iMessage" and "Facetime" when the desktop has a handler for them, then "Send Email"
// for an e-mail address. Each item opens its address through UrlOpener.
namespace ContactMenu {

// The caller owns the actions (they are children of `parent`). Empty for other field types.
QList<QAction*> actions(FieldType fieldType, const QString& text, QObject* parent);

// Opens a link field's value. Only web and mail links open; any other is refused with a
// warning over `parent` that says so.
void openLink(const QString& text, QWidget* parent);

} // namespace ContactMenu

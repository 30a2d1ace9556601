#include "ValueMenuAction.h"

ValueMenuAction::ValueMenuAction(const QString& title, QObject* parent) : QAction(title, parent) {}

#include "ValueMenuAction.h"

// Only sets title and parent; the value lives in QAction's data.
ValueMenuAction::ValueMenuAction(const QString& title, QObject* parent) : QAction(title, parent) {}

#include "moc_ValueMenuAction.cpp"

#pragma once

#include <QMimeData>
#include <QString>

#include <optional>

// What the groups bar's buttons accept and start by dragging, without widgets.
namespace GroupsBarDrags {

// A group button dragged out of the bar: its title as a property list.
inline const QString kButtonMimeType = QStringLiteral("com.tarsel.Cardexo.ButtonData");

// Record rows may be dropped on a plain group's button (never "All" at index 0, never a smart
// group), and only from the database window the bar belongs to.
bool acceptsRecordRows(const QMimeData& data, bool fromSameWindow, int index, bool smart);

// A group drag starts only with the Control key alone held, and never for "All".
bool startsGroupDrag(int index, Qt::KeyboardModifiers modifiers);
// A group drag asks for the deletion when it ends outside the bar with Control alone held.
bool trashesGroup(Qt::KeyboardModifiers modifiers, bool endsInsideBar);

void writeButtonTitle(QMimeData& data, const QString& title);
std::optional<QString> readButtonTitle(const QMimeData& data);

} // namespace GroupsBarDrags

#pragma once

#include "Alert.h"

#include <QString>

#include <optional>

class QWidget;
class UseSectionContext;

// What the group commands, the Group menu of the selected records and the smart group sheet do
// alike: ask a name, stamp the edit date, show the groups after a change.
namespace GroupCommandSteps {

// An alert with a text field and the buttons `okTitle` and "Cancel".
AlertResult askName(const QString& message, const QString& info, const QString& okTitle,
                    QWidget* parent, const QString& placeholder = {});
// Asks until the name is no group's; none when the user cancels, leaves the name empty or keeps
// `current` (shown as the placeholder).
std::optional<QString> askFreeGroupName(UseSectionContext& section, const QString& message,
                                        const QString& info, const QString& okTitle,
                                        const QString& current = {});
QString groupExistsText(const QString& name);

void stampEditDate(UseSectionContext& section);
// Selects the bar position, which lists that group's records.
void showGroupAt(UseSectionContext& section, int position);
// Drops the Use section's record undo entries, which a change of the listed group ends.
void clearRecordUndo(UseSectionContext& section);

} // namespace GroupCommandSteps

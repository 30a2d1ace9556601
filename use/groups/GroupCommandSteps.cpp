/*
 * Steps the group commands share: asking a name through an alert with a text field, checking it
 * against the existing group names, writing the document's edit date, and moving the groups bar or
 * dropping record undo entries. Each works only through the UseSectionContext passed in and its
 * document, and keeps no state between calls.
 */
#include "GroupCommandSteps.h"

#include "Clock.h"
#include "DatabaseDocument.h"
#include "GroupNames.h"
#include "UndoHistory.h"
#include "UseSectionContext.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUndoStack>
#include <QWidget>

namespace GroupCommandSteps {

namespace {

// Translated in the "GroupCommands" context, so these strings share their entries with that
// class's tr() strings.
QString stepText(const char* text)
{
    return QCoreApplication::translate("GroupCommands", text);
}

} // namespace

AlertResult askName(const QString& message, const QString& info, const QString& okTitle,
                    QWidget* parent, const QString& placeholder)
{
    AlertRequest request;
    request.messageText = message;
    request.informativeText = info;
    // Button 0 is the OK title, so callers treat any other button as Cancel.
    request.buttons = {okTitle, stepText("Cancel")};
    request.hasTextField = true;
    request.textFieldPlaceholder = placeholder;
    return Alert::run(request, parent);
}

std::optional<QString> askFreeGroupName(UseSectionContext& section, const QString& message,
                                        const QString& info, const QString& okTitle,
                                        const QString& current)
{
    // The window, and the section with it, may close while an alert is up.
    const QPointer<QWidget> window = section.hostWindow();
    // Asks again until a free name is typed or the user gives up; each pass checks the guarded
    // window before the next alert.
    for (;;) {
        if (!window)
            return std::nullopt;
        const AlertResult answer = askName(message, info, okTitle, window, current);
        // Cancel, an empty name or the unchanged current name end with no result, so a rename to
        // the same name is never attempted.
        if (answer.button != 0 || answer.text.isEmpty() || answer.text == current)
            return std::nullopt;
        // The groups are read again on each pass, as the store stands after the alert.
        if (!GroupNames::taken(section.document().store().groupTable().groups(), answer.text))
            return answer.text;
        Alert::warning(groupExistsText(answer.text), window);
    }
}

QString groupExistsText(const QString& name)
{
    return stepText("Group “%1” already exists. Please insert another name.").arg(name);
}

void stampEditDate(UseSectionContext& section)
{
    // The change itself is saved: only the library's order and the next sync miss the date.
    if (!section.document().setEditDate(Clock::currentDateTime()))
        qWarning("The edit date of %s could not be written",
                 qPrintable(section.document().store().dbName()));
}

void showGroupAt(UseSectionContext& section, int position)
{
    section.selectGroupPosition(position);
}

void clearRecordUndo(UseSectionContext& section)
{
    UndoHistory::clear(section.document().undoStack(DatabaseDocument::Section::Use));
}

} // namespace GroupCommandSteps

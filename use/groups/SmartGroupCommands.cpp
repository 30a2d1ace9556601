/*
 * Opens one shared rule sheet for a new or existing smart group and, when the sheet reports OK,
 * checks the name, completes the rules and asks the document to create or edit the group.
 * openSheet stores the bar position in editedPosition_, and ruleViewDidClose reads it back, so
 * opening the sheet again before it closes replaces that position. The sheet's userInfo carries
 * whether a group is being created. Answering false after a warning or a failed store call keeps
 * the sheet open for another try.
 */
#include "SmartGroupCommands.h"

#include "CriterionTree.h"
#include "DatabaseDocument.h"
#include "FileFailure.h"
#include "GroupCommandSteps.h"
#include "GroupNames.h"
#include "RuleEditorModel.h"
#include "UseSectionContext.h"

SmartGroupCommands::SmartGroupCommands(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section)
{
}

RuleViewManager* SmartGroupCommands::ruleManager()
{
    // The sheet is made once and reused; the QPointer turns null if the host window destroys it,
    // and then a new sheet is made.
    if (!ruleManager_) {
        ruleManager_ = new RuleViewManager(section_.hostWindow());
        ruleManager_->setDelegate(this);
    }
    return ruleManager_;
}

void SmartGroupCommands::openSheet(bool creating, int position)
{
    const DBManager& store = section_.document().store();
    RuleViewManager* sheet = ruleManager();
    // A single default rule is used for a new group, and for a stored group whose rules come back
    // empty through value_or.
    QList<SmartRule> rules{SmartRule::defaultRule()};
    int match = 0;
    QString name;
    if (creating) {
        name = GroupNames::newSmartGroupName(store.groupTable().groups());
    } else {
        // `position` is a bar index, and bar index 0 is "All", so bar position 1 is store index 0.
        const GroupEntry& group = store.groupTable().groups().at(position - 1);
        match = group.match;
        name = group.name;
        rules = store.smartGroups().rulesArrayForSmartGroupAtIndex(position - 1).value_or(rules);
    }
    editedPosition_ = position;
    sheet->setUserInfo(creating);
    // Any nonzero stored match shows as "any rule" (1).
    sheet->setMatch(match == 0 ? 0 : 1);
    sheet->setName(name);
    // The criterion tree goes in before the rules because setting it removes every row, and
    // setRules builds the rows again.
    sheet->setCriterionTree(CriterionTree::build(store.structure().dbStructure()));
    sheet->setRules(rules);
    sheet->displayAttachedToWindow(section_.hostWindow());
}

bool SmartGroupCommands::ruleViewDidClose(RuleViewManager& sheet, int button)
{
    // Cancel closes without storing anything.
    if (button != 1)
        return true;
    DatabaseDocument& document = section_.document();
    const DBManager& store = document.store();
    QWidget* window = &sheet;
    const bool creating = sheet.userInfo().toBool();
    const QString name = sheet.name();
    if (name.trimmed().isEmpty()) {
        Alert::warning(tr("The name cannot be empty.\nPlease enter a name."), window);
        return false;
    }
    // The position is checked again against the current store, and the group there must still be
    // smart, because groups may change while the sheet is open.
    const bool editable = !creating && editedPosition_ >= 1 &&
                          editedPosition_ <= store.groupTable().groups().size() &&
                          store.groupTable().groups().at(editedPosition_ - 1).smart;
    if (!creating && !editable)
        return true; // the edited group went away meanwhile
    // A new name is always checked for a clash. An edited group's name is checked only when it
    // changed, so keeping its own name does not clash with itself.
    const bool renamed =
        creating || store.groupTable().groups().at(editedPosition_ - 1).name != name;
    if (renamed && GroupNames::taken(store.groupTable().groups(), name)) {
        Alert::warning(tr("Smart group “%1” already exists. Please insert another name.").arg(name),
                       window);
        return false;
    }
    // If completion leaves no rules, one default rule is added, so a group is never stored without
    // rules.
    QList<SmartRule> rules =
        RuleEditorModel::completedRules(sheet.rules(), store.structure().dbStructure());
    if (rules.isEmpty())
        rules.append(SmartRule::defaultRule());
    if (creating) {
        // With no groups yet the group goes at 0. Otherwise it goes at the selected bar index, and
        // bar index at + 1 is shown afterwards; for example, at 2 then shows 3.
        const int at = store.groupTable().groups().isEmpty() ? 0 : section_.selectedGroupPosition();
        // The recorded failure is cleared first, so the error message carries only a cause from
        // this call.
        FileFailure::clear();
        if (!document.createSmartGroup(name, rules, at, sheet.match())) {
            Alert::error(FileFailure::withCause(tr("Error creating group")), window);
            return false;
        }
        GroupCommandSteps::stampEditDate(section_);
        GroupCommandSteps::showGroupAt(section_, at + 1);
        return true;
    }
    // The group is fetched only after every check above has passed.
    const GroupEntry& group = store.groupTable().groups().at(editedPosition_ - 1);
    FileFailure::clear();
    if (!document.editSmartGroup(group, sheet.match(), rules, name)) {
        Alert::error(FileFailure::withCause(tr("Error editing group")), window);
        return false;
    }
    GroupCommandSteps::stampEditDate(section_);
    // The edited group keeps the current bar selection.
    GroupCommandSteps::showGroupAt(section_, section_.selectedGroupPosition());
    return true;
}

#include "moc_SmartGroupCommands.cpp"

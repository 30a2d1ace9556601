/*
 * Carries out the Use section's menu commands: validate and perform handle the record and view
 * commands themselves and pass any other tag to the registered areas, in the order they were
 * added. Record commands commit the pending edit, write through the document, report a failure
 * with its file cause, stamp the edit date and then reselect rows among the listed records.
 * Duplicating copies picture files on a worker before any record is added; deleting asks first
 * and, in a plain group, offers removal from the group instead. The listed records, structure and
 * group position are references into the section state, so they always read its current values.
 */
#include "UseSectionCommands.h"

#include "Alert.h"
#include "Background.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FileCopy.h"
#include "FileFailure.h"
#include "MenuCommandTag.h"
#include "UseCardForm.h"
#include "UseRecordListViewController.h"
#include "UseSectionController.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSet>

namespace {

QString commandText(const char* text)
{
    // Translated in the UseSectionController context, so these texts share that context's
    // translations.
    return QCoreApplication::translate("UseSectionController", text);
}

} // namespace

UseSectionCommands::UseSectionCommands(UseSectionController& section, UseSectionState& state,
                                       DatabaseDocument& document)
    : section_(section), document_(document), listed_(state.listed()),
      structure_(state.structure()), groupPosition_(state.groupPosition()), state_(state)
{
}

void UseSectionCommands::addCommandArea(CommandTarget* area)
{
    // Null and repeated areas are ignored, so each area is asked at most once per tag.
    if (area && !areas_.contains(area))
        areas_.append(area);
}

CommandTarget* UseSectionCommands::areaFor(int tag)
{
    // A throwaway action: validate may set a text, menu or check state, and none of that must
    // reach a real menu item.
    QAction probe;
    // The first area that enables the tag wins, so a command an area knows but disables is never
    // performed.
    for (CommandTarget* area : std::as_const(areas_))
        if (area->validate(tag, probe))
            return area;
    return nullptr;
}

bool UseSectionCommands::validate(int tag, QAction& action)
{
    // Read once for every tag; the count chooses the singular or plural title, e.g. 2 selected
    // gives "Duplicate Records".
    const int selected = int(section_.selectedRows().size());
    const bool loaded = section_.isLoaded();
    const bool tableShown = section_.isTableViewShown();
    switch (tag) {
    case MenuAddRecord:
        return section_.canAddRecord();
    case MenuDuplicateRecord:
        action.setText(selected >= 2 ? commandText("Duplicate Records")
                                     : commandText("Duplicate Record"));
        return loaded && selected > 0;
    case MenuDeleteRecord:
        action.setText(selected >= 2 ? commandText("Delete Records…")
                                     : commandText("Delete Record…"));
        return loaded && selected > 0;
    case MenuDeleteAllRecords:
        return section_.canDeleteRecords();
    case MenuShowAsCard:
    case MenuShowAsTable:
        action.setCheckable(true);
        // Card is checked when the table is hidden and Table when it is shown, so exactly one of
        // the pair is checked.
        action.setChecked(tableShown == (tag == MenuShowAsTable));
        return loaded;
    case MenuShowCreatedModifiedDate:
        action.setText(section_.showsCreatedEditedDateFields()
                           ? commandText("Hide Created and Modified Date")
                           : commandText("Show Created and Modified Date"));
        return loaded;
    case MenuColumns: {
        // The same list as the table header's right click.
        QMenu* columns = section_.recordTableController()->columnsListMenu();
        // With no columns to list, the item is disabled and its submenu removed.
        const bool shown = loaded && tableShown && !columns->isEmpty();
        action.setMenu(shown ? columns : nullptr);
        return shown;
    }
    default:
        break;
    }
    // Any tag not handled above is enabled by the first area that enables it; if none does, it is
    // disabled.
    for (CommandTarget* area : std::as_const(areas_))
        if (area->validate(tag, action))
            return true;
    return false;
}

void UseSectionCommands::perform(int tag)
{
    switch (tag) {
    case MenuAddRecord:
        // The pending edit is saved and the undo history ended before the new record changes what
        // the form shows.
        section_.commitPendingEdit();
        section_.cardForm().emptyUndo();
        section_.addRecord();
        return;
    case MenuDuplicateRecord:
        section_.duplicateRecords();
        return;
    case MenuDeleteRecord:
        // A value still being typed is written before the records go.
        section_.commitPendingEdit();
        section_.deleteRecords();
        return;
    case MenuDeleteAllRecords:
        section_.commitPendingEdit();
        section_.deleteAllRecords();
        return;
    case MenuShowAsCard:
        section_.showDBAsCard();
        return;
    case MenuShowAsTable:
        section_.showDBAsTable();
        return;
    case MenuShowCreatedModifiedDate: {
        const bool show = !section_.showsCreatedEditedDateFields();
        // Cleared first so that the alert names only a cause from this save.
        FileFailure::clear();
        if (!section_.document().setDateFieldsShown(show)) {
            Alert::error(FileFailure::withCause(commandText("Error saving data")),
                         section_.hostWindow());
            return;
        }
        // The view changes only after the document has saved the setting.
        section_.setShowCreatedEditedDateFields(show);
        return;
    }
    default:
        break;
    }
    if (CommandTarget* area = areaFor(tag))
        area->perform(tag);
}

// --- Records ---------------------------------------------------------------------------------

void UseSectionCommands::addRecord()
{
    // Checked again here because this method is also called directly, not only from the menu.
    if (!section_.canAddRecord())
        return;
    const DBManager& store = document_.store();
    const RecordValues values = state_.newRecordValues(Clock::now());
    // The new record is listed whatever was searched.
    section_.clearSearch();
    FileFailure::clear();
    if (!document_.addRecords({values})) {
        Alert::error(FileFailure::withCause(commandText("Error creating new record")),
                     section_.hostWindow());
        return;
    }
    state_.stampEditDate();
    section_.enableFontButton(true);
    // The code takes the store's last record as the one just added.
    const RecordPtr added = store.records().dbData().last();
    FileFailure::clear();
    // Group positions above 0 are groups, counted from 1 while group indexes count from 0:
    // position 3 is group 2. A failure here still selects the new record.
    if (groupPosition_ > 0 && !document_.addRecordsToGroup({added}, groupPosition_ - 1)) {
        // The window, and the section with it, may close while the alert is up.
        const QPointer<UseSectionController> section(&section_);
        Alert::error(FileFailure::withCause(commandText("Error adding new record to the group")),
                     section_.hostWindow());
        // The section is gone, so touching section_ again would reach a destroyed object.
        if (!section)
            return;
    }
    section_.selectRecord(added->recId, 0);
    // With nothing listed there is no editor to focus.
    if (listed_.isEmpty())
        return;
    section_.focusNewRecord();
}

void UseSectionCommands::duplicateRecords()
{
    // The selection is taken before the pending edit is committed, and copied so later changes
    // don't affect it.
    const RecordList selected = section_.selectedRecords();
    if (selected.isEmpty())
        return;
    section_.commitPendingEdit();
    const DBManager& store = document_.store();
    const double now = Clock::now();
    // Each picture file is copied byte for byte under a new name: nothing is decoded, and a
    // large file does not hold up the window.
    QList<QPair<QString, QString>> files;
    // Ids drawn in this run are remembered so that no two copies share one; a repeat is drawn
    // again.
    QSet<qint64> drawn;
    QList<RecordValues> copies;
    for (const RecordPtr& record : selected) {
        RecordValues values;
        for (const FieldDefinition& field : structure_) {
            const QVariant value = record->value(field.id);
            if (field.type == FieldType::Image) {
                const qint64 imageId = value.toLongLong();
                // A picture id of 0 or less, or one whose file is missing, gives the copy an empty
                // picture instead of a shared file.
                if (imageId <= 0 || !QFileInfo::exists(store.imagePath(imageId))) {
                    values.append(FieldValue(field, QVariant(QVariantList())));
                    continue;
                }
                qint64 copyId = 0;
                do {
                    copyId = store.records().uniqueImageID();
                } while (drawn.contains(copyId));
                drawn.insert(copyId);
                files.append({store.imagePath(imageId), store.imagePath(copyId)});
                // The full-resolution file is copied only when the original has one.
                if (const QString full = store.fullResolutionImagePath(imageId);
                    QFileInfo::exists(full))
                    files.append({full, store.fullResolutionImagePath(copyId)});
                values.append(FieldValue(field, QVariant(copyId)));
            } else if (field.type == FieldType::Password) {
                // A password is copied through its text form rather than its stored value.
                values.append(FieldValue(field, FieldValueText::passwordText(value)));
            } else {
                values.append(FieldValue(field, value));
            }
        }
        // Each copy gets the current time as its creation time and 0 as its modification time.
        values.append(FieldValue::creationTime(now));
        values.append(FieldValue::modificationTime(0));
        copies.append(values);
    }
    // The group listed now, should another be chosen while the files are copied.
    const qint64 group = groupPosition_ > 0 && !state_.groupIsSmart() ? groupPosition_ - 1 : -1;
    // Without picture files, the records are added at once, without the worker.
    if (files.isEmpty()) {
        addDuplicates(copies, group, {});
        return;
    }
    // The first function copies the files and touches nothing of the section; the second gets its
    // list, with &section_ given as the context.
    Background::run(
        &section_,
        [files] {
            // All copies or none: the names of those made, empty when one failed.
            QStringList made;
            // On the first failed copy, the files already made are removed and an empty list
            // returned: with three pairs failing at the second, the first target is removed.
            for (const auto& [from, to] : files) {
                if (!FileCopy::copyFile(from, to)) {
                    for (const QString& path : std::as_const(made))
                        QFile::remove(path);
                    return QStringList();
                }
                made.append(to);
            }
            // made is not empty here, since files was not empty and every copy succeeded.
            FileCopy::makeDurable(made.first());
            return made;
        },
        [this, copies, group, count = files.size()](const QStringList& made) {
            // Fewer names than pairs means a copy failed; its files are already removed, and no
            // record is added.
            if (made.size() != count) {
                Alert::error(commandText("Error duplicating records"), section_.hostWindow());
                return;
            }
            addDuplicates(copies, group, made);
        });
}

void UseSectionCommands::addDuplicates(const QList<RecordValues>& copies, qint64 group,
                                       const QStringList& pictures)
{
    const DBManager& store = document_.store();
    FileFailure::clear();
    if (!document_.addRecords(copies)) {
        // The picture copies would belong to no record, so they are removed.
        for (const QString& path : pictures)
            QFile::remove(path);
        Alert::error(FileFailure::withCause(commandText("Error duplicating records")),
                     section_.hostWindow());
        return;
    }
    const RecordList& all = store.records().dbData();
    // The last copies.size() records are taken as the new ones: with 10 records after adding 3,
    // mid(7) gives records 7 to 9.
    const RecordList added = all.mid(all.size() - copies.size());
    FileFailure::clear();
    if (group >= 0 && !document_.addRecordsToGroup(added, group)) {
        const QPointer<UseSectionController> section(&section_);
        Alert::error(
            FileFailure::withCause(commandText("Error adding duplicate records to the group")),
            section_.hostWindow());
        if (!section)
            return;
    }
    state_.stampEditDate();
    // Ended after the add, so no undo step can reach the form as it was before the copies.
    section_.cardForm().emptyUndo();
    // A single copy is selected by its id; several copies select only the first listed row.
    if (added.size() == 1)
        section_.selectRecord(added.first()->recId, 0);
    else if (!listed_.isEmpty())
        section_.selectRows({0});
}

void UseSectionCommands::deleteRecords()
{
    const RowSelection rows = section_.selectedRows();
    const RecordList records = section_.selectedRecords();
    if (records.isEmpty())
        return;
    const bool many = records.size() > 1;
    const GroupList& groups = document_.store().groupTable().groups();
    // The position must be within the group table; a smart group gets the delete-only question,
    // with the database wording.
    const bool inGroup = groupPosition_ > 0 && groupPosition_ <= groups.size();
    const bool plainGroup = inGroup && !groups.at(groupPosition_ - 1).smart;
    AlertRequest request;
    if (!inGroup) {
        request.messageText =
            many ? commandText("Are you sure you want to delete %1 records?").arg(records.size())
                 : commandText("Are you sure you want to delete this record?");
    } else if (!plainGroup) {
        request.messageText =
            many
                ? commandText(
                      "Do you want to delete the selected records? They will be also removed from "
                      "the database.")
                : commandText(
                      "Do you want to delete the selected record? It will be also removed from the "
                      "database.");
    } else {
        const QString name = groups.at(groupPosition_ - 1).name;
        request.messageText =
            many
                ? commandText(
                      "Do you want to delete the selected records or remove them from the group "
                      "“%1”?")
                      .arg(name)
                : commandText(
                      "Do you want to delete the selected record or remove it from the group “%1”?")
                      .arg(name);
    }
    // Only an explicit button acts; a dismissed alert cancels.
    enum class Action { Cancel, Delete, Remove };
    Action action = Action::Cancel;
    // Buttons: 0 removes, 1 deletes, 2 cancels and is the default; any other answer also cancels.
    if (plainGroup) {
        request.buttons = {commandText("Remove from Group"), commandText("Delete"),
                           commandText("Cancel")};
        request.defaultButton = 2;
        const int answer = Alert::run(request, section_.hostWindow()).button;
        action = answer == 0 ? Action::Remove : answer == 1 ? Action::Delete : Action::Cancel;
    } else {
        // Here 0 deletes, and 1 (Cancel) is the default.
        request.buttons = {commandText("Delete"), commandText("Cancel")};
        request.defaultButton = 1;
        action = Alert::run(request, section_.hostWindow()).button == 0 ? Action::Delete
                                                                        : Action::Cancel;
    }
    if (action == Action::Cancel)
        return;
    // The history ends only once an action was chosen, so cancelling keeps it.
    section_.cardForm().emptyUndo();
    bool ok = false;
    if (action == Action::Delete) {
        QList<qint64> ids;
        for (const RecordPtr& record : records)
            ids.append(record->recId);
        FileFailure::clear();
        ok = document_.deleteRecords(ids);
        if (!ok)
            Alert::error(FileFailure::withCause(commandText("Error deleting records")),
                         section_.hostWindow());
    } else {
        FileFailure::clear();
        ok = document_.removeRecordsFromGroup(records, groupPosition_ - 1);
        if (!ok)
            Alert::error(FileFailure::withCause(commandText("Error removing records from group")),
                         section_.hostWindow());
    }
    if (!ok)
        return;
    state_.stampEditDate();
    // Selection moves to the row computed from the old selection, capped at the last listed row:
    // with 4 rows left, row 5 becomes row 3.
    if (!listed_.isEmpty())
        section_.selectRows(
            {std::min(RecordListState::rowAfterDelete(rows), int(listed_.size()) - 1)});
}

void UseSectionCommands::deleteAllRecords()
{
    // Every row listed now is selected, then goes through the same question, so rows hidden by a
    // search are not touched.
    section_.selectRows(RowSelection::all(int(listed_.size())));
    deleteRecords();
}

#pragma once

#include "CommandTarget.h"
#include "FieldDefinition.h"
#include "FieldValue.h"
#include "RecordDict.h"

#include <QList>
#include <QStringList>

class DatabaseDocument;
class UseSectionController;
class UseSectionState;

// The menu commands of the Use section: adding, duplicating and deleting records, the views,
// then, for any other command, the first of the section's areas (group commands, output) that
// validates it.
class UseSectionCommands : public CommandTarget {
public:
    UseSectionCommands(UseSectionController& section, UseSectionState& state,
                       DatabaseDocument& document);

    // Commands this section does not know go to the first area that validates them.
    void addCommandArea(CommandTarget* area);

    bool validate(int tag, QAction& action) override;
    void perform(int tag) override;

    // A new record with each field's empty value, in the listed group too, its first field
    // ready for typing.
    void addRecord();
    // Copies of the selected records, pictures and passwords included. Their picture files are
    // copied as they are, on a worker; the records are added once the copies are there.
    void duplicateRecords();
    // Asks, then deletes the selected records (or, in a group, removes them from it).
    void deleteRecords();
    void deleteAllRecords();

private:
    CommandTarget* areaFor(int tag);
    // Adds the copies made by duplicateRecords, and to group `group` (from 0) unless it is -1;
    // `pictures` are their picture files, removed again when the add fails.
    void addDuplicates(const QList<RecordValues>& copies, qint64 group,
                       const QStringList& pictures);

    UseSectionController& section_;
    DatabaseDocument& document_;
    // The section's list, structure and group.
    const RecordList& listed_;
    const FieldStructure& structure_;
    const int& groupPosition_;
    UseSectionState& state_;
    QList<CommandTarget*> areas_;
};

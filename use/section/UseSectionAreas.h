#pragma once

#include "GroupCommands.h"

#include <QObject>

class AppearancePanel;
class GroupsBarController;
class QMenu;
class RecordOutputCommands;
class UseSectionContext;
class UseSectionView;

// The areas the Use section hosts: the appearance panel under the card list, the groups bar
// with the group commands above the records, and the record output. Builds them over the
// section's context, puts their widgets in the view and wires them to each other.
class UseSectionAreas : public QObject {
    Q_OBJECT
public:
    UseSectionAreas(UseSectionContext& section, UseSectionView& view, bool tableShown,
                    QObject* parent = nullptr);

    // What "Create New Database Based On This Group…" needs of the library, for every section
    // made afterwards.
    static void setGroupLibraryServices(GroupCommands::LibraryServices services);

    AppearancePanel* appearancePanel() const { return appearance_; }
    GroupsBarController* groupsBar() const { return groupsBar_; }
    GroupCommands* groupCommands() const { return groupCommands_; }
    RecordOutputCommands* outputCommands() const { return output_; }

    // Each area reads the database just opened.
    void load();
    // The right-click menu of a listed record (-1: below the last row), the caller's to delete.
    QMenu* recordMenu(int row) const;

signals:
    // The group commands' record commands, which the section carries out.
    void duplicateRecordsRequested();
    void deleteRecordsRequested();

private:
    UseSectionContext& section_;
    UseSectionView& view_;
    AppearancePanel* appearance_ = nullptr;
    GroupsBarController* groupsBar_ = nullptr;
    GroupCommands* groupCommands_ = nullptr;
    RecordOutputCommands* output_ = nullptr;
};

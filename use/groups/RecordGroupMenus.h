#pragma once

#include <QObject>

class QMenu;
class QWidget;
class UseSectionContext;

// The Group menu and the context menu of the selected records: the groups they belong to, and
// their adding to a group, taking out of one or of all, and a new group made of them.
class RecordGroupMenus : public QObject {
    Q_OBJECT
public:
    // Tag of the Group menu item that makes a group of the selected records.
    static constexpr int kNewGroupFromSelectionTag = -1;

    explicit RecordGroupMenus(UseSectionContext& section, QObject* parent = nullptr);

    // The Group menu of the selected records; the caller owns the menu.
    QMenu* groupMenu(QWidget* parent = nullptr);
    void fillGroupMenu(QMenu* menu);
    void groupMenuChosen(int tag, Qt::CheckState state);
    // The context menu of the selected records; none when nothing is selected.
    QMenu* contextMenu(QWidget* parent = nullptr);
    // A right click on `row` of the listed records (-1 or past the end: below the rows). An
    // unselected row becomes the selection; a click below the rows keeps it. The menu to show,
    // or none when nothing is selected.
    QMenu* contextMenuForRightClick(int row, QWidget* parent = nullptr);

signals:
    // The context menu's record commands, performed by the section.
    void duplicateRecordsRequested();
    void deleteRecordsRequested();

private:
    UseSectionContext& section_;
};

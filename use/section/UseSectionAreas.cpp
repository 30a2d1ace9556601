/*
 * Builds the Use section's appearance panel, groups bar, group commands and record output over one
 * section context, hands their widgets to the view and connects them. The groups bar's requests
 * (menu, rename, delete, dropped records) go to the group commands. Their reorder request opens a
 * sheet, and their record requests are re-emitted for the section to carry out. The library
 * services live in one static value shared by every instance, which each constructor hands to its
 * group commands, so they must be set before an instance is built.
 */
#include "UseSectionAreas.h"

#include "AppearancePanel.h"
#include "FontPanelButton.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "GroupsOrderSheet.h"
#include "RecordOutputCommands.h"
#include "UseSectionContext.h"
#include "UseSectionView.h"

#include <QMenu>

namespace {

// A function-local static, made on first use, so it exists before any constructor or setter
// reaches it.
GroupCommands::LibraryServices& groupLibraryServices()
{
    static GroupCommands::LibraryServices services;
    return services;
}

} // namespace

UseSectionAreas::UseSectionAreas(UseSectionContext& section, UseSectionView& view, bool tableShown,
                                 QObject* parent)
    : QObject(parent), section_(section), view_(view)
{
    appearance_ = new AppearancePanel(section_);
    view_.setAppearancePanel(appearance_, tableShown);
    // The panel's button sits in the bar under the card list, left of the count.
    view_.addBarButton(appearance_->panelButton());

    groupCommands_ = new GroupCommands(section_, this);
    groupCommands_->setLibraryServices(groupLibraryServices());
    auto* bar = new GroupsBarView;
    bar->setObjectName(QStringLiteral("groupsBar"));
    groupsBar_ = new GroupsBarController(section_, bar, this);
    view_.setGroupsBarWidget(bar);
    // The index is the bar item whose menu was asked for; the menu pops up over the view's widget.
    connect(groupsBar_, &GroupsBarController::menuRequested, this, [this](int index) {
        view_.popUpMenu(groupCommands_->groupMenu(index, view_.widget()));
    });
    connect(groupsBar_, &GroupsBarController::renameRequested, groupCommands_,
            &GroupCommands::renameGroupAt);
    connect(groupsBar_, &GroupsBarController::deleteRequested, groupCommands_,
            &GroupCommands::deleteGroupAt);
    connect(groupsBar_, &GroupsBarController::recordsDropped, groupCommands_,
            &GroupCommands::addRowsToGroup);
    auto newGroupMenu = [this] { view_.popUpMenu(groupCommands_->newGroupMenu(view_.widget())); };
    connect(bar, &GroupsBarView::plusClicked, this, newGroupMenu);
    connect(bar, &GroupsBarView::voidClicked, this, newGroupMenu);
    // Only a selected item above index 0 is deleted; item 0 or a lower value does nothing.
    connect(bar, &GroupsBarView::minusClicked, this, [this, bar] {
        if (bar->selectedItem() > 0)
            groupCommands_->deleteGroupAt(bar->selectedItem());
    });
    connect(groupCommands_, &GroupCommands::reorderRequested, this,
            [this](const QList<GroupOrderEntry>& entries) {
                // open() returns at once; the sheet deletes itself when closed, and its result
                // code and edited order go back to the group commands when it finishes.
                auto* sheet = new GroupsOrderSheet(section_.hostWindow());
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->setArray(entries);
                connect(sheet, &QDialog::finished, this, [this, sheet](int code) {
                    groupCommands_->reorderFinished(code, sheet->array());
                });
                sheet->open();
            });
    connect(groupCommands_, &GroupCommands::duplicateRecordsRequested, this,
            &UseSectionAreas::duplicateRecordsRequested);
    connect(groupCommands_, &GroupCommands::deleteRecordsRequested, this,
            &UseSectionAreas::deleteRecordsRequested);

    output_ = new RecordOutputCommands(section_, this);
}

void UseSectionAreas::setGroupLibraryServices(GroupCommands::LibraryServices services)
{
    // Overwrites the shared value that each constructor reads; group commands already built are
    // not given the new value here.
    groupLibraryServices() = std::move(services);
}

void UseSectionAreas::load()
{
    // Called once a database is open; the bar reloads its groups before the group commands report
    // the smart groups.
    appearance_->loadFromStore();
    groupsBar_->reload();
    groupCommands_->reportSmartGroupsChangedAtLoad();
}

QMenu* UseSectionAreas::recordMenu(int row) const
{
    // The group commands build the menu for this row over the view's widget.
    return groupCommands_->contextMenuForRightClick(row, view_.widget());
}

#include "moc_UseSectionAreas.cpp"

/*
 * Exercises the parts that the use section wires around its card list: the groups bar and group
 * commands, record output, the appearance panel and the table's columns menu. Each test writes
 * records and groups straight into the store through the fixture's `db`, then calls `open()` so
 * the section reads them at load. It then drives the section through its own calls or its child
 * widgets and checks what is listed, stored or shown. Questions are answered ahead through
 * `Alert::TestHook::pushAnswer`. Commands fired from menus need posted events flushed before their
 * effect can be checked.
 */
#include "SectionFixture.h"
#include "TestSupport.h"

#include "Alert.h"
#include "AppearanceController.h"
#include "AppearancePanel.h"
#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FontPanelButton.h"
#include "GroupCommands.h"
#include "GroupsBarButton.h"
#include "GroupsBarController.h"
#include "GroupsBarView.h"
#include "MenuCommandTag.h"
#include "RecordOutputCommands.h"
#include "SmartRuleOperators.h"
#include "UseRecordListViewController.h"
#include "UseSectionController.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using sectiontest::SectionTest;

namespace {

// The areas wired into the section: groups bar and group commands, output, appearance panel.
class SectionAreasTest : public SectionTest {
protected:
    // Ann, Bob, Cy listed by name; the group "Friends" holds Bob and Cy.
    void openWithGroup()
    {
        // The names go in out of order (Cy, Ann, Bob), so the Ann, Bob, Cy listing the tests
        // expect can only come from the sort set below; `ids` maps each name to its stored record
        // id.
        for (const char* name : {"Cy", "Ann", "Bob"})
            ids.insert(QString::fromLatin1(name), addRecord(QString::fromLatin1(name)));
        db.appearance().sortingParameters(); // makes the table with its row
        // Sorting by `mainId` with order 0 is ascending: elsewhere `{priceId, 0}` pairs with the
        // label "Price ▲" and order 1 with "▼".
        ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
        // The records must be loaded so that `dbData()` holds them when the group members are
        // picked.
        ASSERT_TRUE(db.records().loadDbData());
        RecordList members;
        // Every record except Ann joins, so Friends holds Bob and Cy.
        for (const RecordPtr& record : db.records().dbData())
            if (record->recId != ids.value("Ann"))
                members.append(record);
        ASSERT_TRUE(db.plainGroups().createGroup(QStringLiteral("Friends"), members, 0));
        open();
    }
    // Titles of the groups bar buttons in bar order; position 0 is the "All" button and the groups
    // follow it.
    QStringList barTitles() const
    {
        QStringList titles;
        for (GroupsBarButton* button : section->groupsBar()->bar()->items())
            titles.append(button->title());
        return titles;
    }

    // The scroll area under the card list that holds the appearance panel.
    QScrollArea* appearanceSlot() const
    {
        // The scroll area must be exactly two parents above the panel; if that chain changes,
        // `qobject_cast` yields null, and the callers stop on `ASSERT_TRUE(scroll)`.
        return qobject_cast<QScrollArea*>(
            section->appearancePanel()->parentWidget()->parentWidget());
    }

    // Record ids by name, filled by `openWithGroup` so tests can compare against the shown record.
    QHash<QString, qint64> ids;
};

TEST_F(SectionAreasTest, theBarShowsTheGroupsAndAClickNarrowsTheListedRecords)
{
    openWithGroup();
    EXPECT_EQ(barTitles(), (QStringList{"All", "Friends"}));
    GroupsBarView* bar = section->groupsBar()->bar();
    // Position 0, "All", is highlighted right after opening.
    EXPECT_EQ(bar->selectedItem(), 0);
    EXPECT_TRUE(section->view()->isAncestorOf(bar));
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));

    // `buttonSelected` is called directly, as a click would call it, with the Friends button.
    bar->buttonSelected(bar->items().at(1));
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(listedNames(), (QStringList{"Bob", "Cy"}));
    EXPECT_EQ(section->cardListModel()->rowCount(), 2);
    // After the switch the first listed member, Bob, is the record on the form.
    EXPECT_EQ(shownRecordId(), ids.value("Bob"));

    // Going back to "All" lists every record again.
    bar->buttonSelected(bar->items().at(0));
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));
}

TEST_F(SectionAreasTest, recordsDroppedOnAGroupJoinItAndANewGroupReachesTheBar)
{
    openWithGroup();
    // Row 0 of the "All" listing is Ann and position 1 is Friends, so the drop adds Ann to that
    // group.
    emit section->groupsBar()->recordsDropped({0}, 1); // Ann
    // Friends is the only group, so index 0 is Friends; 3 members means Ann joined it.
    EXPECT_EQ(document->store().groupTable().groups().at(0).records.size(), 3);
    section->selectGroupPosition(1);
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));

    // The group is created on the document rather than through the section; the bar still shows
    // it, so the bar follows the document's groups.
    ASSERT_TRUE(document->createGroup(QStringLiteral("Work"), {}, 1));
    EXPECT_EQ(barTitles(), (QStringList{"All", "Friends", "Work"}));
}

TEST_F(SectionAreasTest, theRecordContextMenuActsThroughTheSection)
{
    openWithGroup();
    // Right-clicking row 2 (Cy) also selects that row, as the next check shows; the test owns the
    // returned menu through the `unique_ptr`.
    std::unique_ptr<QMenu> menu(section->groupCommands()->contextMenuForRightClick(2, nullptr));
    ASSERT_TRUE(menu);
    EXPECT_EQ(section->selectedRows(), QList<int>{2});
    QAction* duplicate = nullptr;
    // The action is found by its visible text, so a renamed menu item fails the `ASSERT_TRUE`
    // below.
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Duplicate Record"))
            duplicate = action;
    ASSERT_TRUE(duplicate);
    duplicate->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    // The copy of Cy sorts beside her, giving four listed and four stored.
    EXPECT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy", "Cy"}));
    EXPECT_EQ(storedRecordCount(), 4);
}

TEST_F(SectionAreasTest, outputCommandsValidateThroughTheSectionAndPrintAtTheFormWidth)
{
    openWithGroup();
    QAction action;
    // With no selection, printing and mailing are refused.
    section->selectRows({});
    EXPECT_FALSE(section->validate(MenuPrint, action));
    EXPECT_FALSE(section->validate(MenuMailRecordsAsText, action));
    section->selectRows({0, 1});
    EXPECT_TRUE(section->validate(MenuPrint, action));
    EXPECT_TRUE(section->validate(MenuMailRecordsAsPDF, action));
    // `validate` also sets the action's text, here the plural form for two selected rows.
    ASSERT_TRUE(section->validate(MenuExportRecord, action));
    EXPECT_EQ(action.text(), QStringLiteral("Export Records…"));

    section->selectRows({0});
    // While the card view shows, the form has a width, which output uses as its page width.
    EXPECT_GT(section->cardFormWidth(), 0);
    const QString pdf = dir->filePath(QStringLiteral("records.pdf"));
    // With default options, writing the selected record as PDF must produce a non-empty file.
    ASSERT_TRUE(section->outputCommands()->writePdf(pdf, PrintOptions{}));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    section->showDBAsTable();
    // In the table view there is no card form, so the width drops to 0.
    EXPECT_EQ(section->cardFormWidth(), 0);
}

TEST_F(SectionAreasTest, theAppearancePanelSitsUnderTheListAndItsChangesReachTheForm)
{
    openWithGroup();
    AppearancePanel* panel = section->appearancePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(section->view()->isAncestorOf(panel));
    EXPECT_TRUE(section->view()->isAncestorOf(panel->panelButton()));
    section->enableFontButton(true);
    // The panel button is enabled only through `enableFontButton`.
    EXPECT_TRUE(panel->panelButton()->isEnabled());

    // A colour chosen in the panel is stored in the document's appearance and reaches the look of
    // the name editor on the form.
    panel->colorChosen(AppearanceController::Color::Text, QColor(Qt::red));
    EXPECT_EQ(document->store().appearance().getTextColor(), QColor(Qt::red));
    FieldEditor* name = editor(mainId);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->look().textColor, QColor(Qt::red));

    section->showDBAsTable();
    // Switching to the table closes the panel.
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(SectionAreasTest, aClosedAppearancePanelLeavesNoScrollBarUnderTheList)
{
    openWithGroup();
    AppearancePanel* panel = section->appearancePanel();
    ASSERT_TRUE(panel);
    section->enableFontButton(true);
    QScrollArea* scroll = appearanceSlot();
    ASSERT_TRUE(scroll);
    // A panel wider than the list beside the form (a narrow list, large fonts).
    auto* wide = new QWidget(panel);
    // The extra widget is 200 px wider than the viewport, so once open the panel cannot fit
    // without a horizontal scroll bar.
    wide->setMinimumWidth(scroll->viewport()->width() + 200);
    panel->layout()->addWidget(wide);
    wide->show();
    // Guards that the added widget really raised the panel's minimum width above the visible
    // width.
    ASSERT_GT(panel->minimumSizeHint().width(), scroll->viewport()->width());
    const auto barShown = [&] { return scroll->horizontalScrollBar()->isVisible(); };
    EXPECT_FALSE(barShown());
    // When closed, the slot has zero height and shows no bar, even though its content is too wide.
    EXPECT_EQ(scroll->height(), 0);

    // Opening animates, so the waits poll until the area is taller than its scroll bar and then
    // until the bar appears; the timeouts go through `testsupport::scaled`.
    panel->panelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(scroll->height() > scroll->horizontalScrollBar()->height(),
                             testsupport::scaled(5000));
    QTRY_VERIFY_WITH_TIMEOUT(barShown(), testsupport::scaled(5000));

    panel->panelButton()->click();
    // Closing shrinks the area back to 0, and the bar must be hidden again.
    QTRY_COMPARE_WITH_TIMEOUT(scroll->height(), 0, testsupport::scaled(5000));
    EXPECT_FALSE(barShown());
}

TEST_F(SectionAreasTest, viewColumnsCarriesTheTablesColumnsMenuOnlyWhileTheTableIsShown)
{
    openWithGroup();
    QAction columns;
    // In the card view, View Columns is refused and its action carries no menu.
    EXPECT_FALSE(section->validate(MenuColumns, columns));
    EXPECT_EQ(columns.menu(), nullptr);

    section->showDBAsTable();
    // Once the table shows, `validate` attaches the table controller's own columns menu, which
    // lists field titles such as "Kind".
    ASSERT_TRUE(section->validate(MenuColumns, columns));
    QMenu* menu = columns.menu();
    ASSERT_EQ(menu, section->recordTableController()->columnsListMenu());
    QStringList titles;
    for (QAction* item : menu->actions())
        titles.append(item->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Kind")));

    section->showDBAsCard();
    // Back in the card view, the menu is taken off the action again.
    EXPECT_FALSE(section->validate(MenuColumns, columns));
    EXPECT_EQ(columns.menu(), nullptr);
}

TEST_F(SectionAreasTest, theGroupsMenuEndsWithTheSelectedGroupsCommands)
{
    openWithGroup();
    // The Groups menu as the menu bar holds it: New Group and New Smart Group first.
    QMenu groups;
    QAction newGroup(QStringLiteral("New Group…"));
    groups.addAction(&newGroup);
    groups.addAction(QStringLiteral("New Smart Group…"));
    // Separators are rendered as "-" so that the menu's layout can be compared as one list.
    const auto titles = [&] {
        QStringList texts;
        for (QAction* item : groups.actions())
            texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    };

    // Validating New Group appends the group commands to the menu that holds `newGroup`; with
    // "All" highlighted there is no Rename or Delete.
    ASSERT_TRUE(section->validate(MenuNewGroup, newGroup));
    EXPECT_EQ(titles(),
              (QStringList{"New Group…", "New Smart Group…", "-", "Duplicate Group…",
                           "Create New Database Based On This Group…", "-", "Reorder Groups"}));

    // The shell keeps the first two items before each validation.
    const auto validateAgain = [&] {
        // Strips everything after the two fixed items before validating again.
        while (groups.actions().size() > 2)
            groups.removeAction(groups.actions().last());
        return section->validate(MenuNewGroup, newGroup);
    };
    // Highlighting Friends adds Rename Group and Delete Group for that group.
    section->groupsBar()->bar()->buttonSelected(section->groupsBar()->bar()->items().at(1));
    ASSERT_TRUE(validateAgain());
    ASSERT_EQ(titles().mid(2), (QStringList{"-", "Rename Group…", "Duplicate Group…",
                                            "Create New Database Based On This Group…",
                                            "Delete Group…", "-", "Reorder Groups"}));
    ASSERT_TRUE(validateAgain());
    // 2 fixed items plus 7 group items: a second validation does not add the items twice.
    EXPECT_EQ(groups.actions().size(), 9);

    // Answer 0 confirms the delete question.
    Alert::TestHook::pushAnswer(0); // the confirmation
    // Index 6 is "Delete Group…": the two fixed items, the separator, then Rename, Duplicate and
    // Create come first.
    groups.actions().at(6)->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    EXPECT_TRUE(document->store().groupTable().groups().isEmpty());
    ASSERT_TRUE(validateAgain());
    // With no group left, validation adds nothing after the two fixed items, not even a separator.
    EXPECT_EQ(titles(), (QStringList{"New Group…", "New Smart Group…"}));
}

TEST_F(SectionAreasTest, theBarHighlightsTheListedGroupAfterNewAndReorderedGroups)
{
    openWithGroup();
    GroupsBarView* bar = section->groupsBar()->bar();
    // Answers the name prompt with button 0 and the text "Work".
    Alert::TestHook::pushAnswer(0, QStringLiteral("Work"));
    // The new group becomes the listed and highlighted one; it has no members, so nothing is
    // listed.
    section->perform(MenuNewGroup);
    ASSERT_EQ(barTitles(), (QStringList{"All", "Friends", "Work"}));
    EXPECT_EQ(section->selectedGroupPosition(), 2);
    EXPECT_EQ(bar->selectedItem(), 2);
    EXPECT_TRUE(listedNames().isEmpty());

    // Work before Friends: Work stays listed and highlighted at its new place.
    section->groupCommands()->reorderFinished(
        1, {{QStringLiteral("Work"), 1}, {QStringLiteral("Friends"), 0}});
    // After the reorder, the highlight and the selected position both move with Work to position
    // 1.
    ASSERT_EQ(barTitles(), (QStringList{"All", "Work", "Friends"}));
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(bar->selectedItem(), 1);
}

TEST_F(SectionAreasTest, aSearchOrGroupWithoutMatchesListsNothingAndSelectsNothing)
{
    openWithGroup();
    // "Empty" is a plain group with no members at bar position 2.
    ASSERT_TRUE(document->createGroup(QStringLiteral("Empty"), {}, 1));
    const auto expectEmptyList = [&] {
        EXPECT_TRUE(listedNames().isEmpty());
        EXPECT_EQ(section->cardList()->model()->rowCount(), 0);
        EXPECT_TRUE(section->selectedRows().isEmpty());
        EXPECT_TRUE(section->cardList()->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_EQ(shownRecordId(), -1);
    };

    // A row is selected first, so each check shows that the previous selection is dropped.
    section->selectRows({0});
    // "zzz" matches no record.
    host->search->setText(QStringLiteral("zzz"));
    section->startSearch();
    expectEmptyList();

    host->search->clear();
    section->startSearch();
    ASSERT_EQ(listedNames(), (QStringList{"Ann", "Bob", "Cy"}));
    section->selectRows({0});
    // Bar item 2 is the member-less "Empty" group.
    section->groupsBar()->bar()->buttonSelected(section->groupsBar()->bar()->items().at(2));
    expectEmptyList();
}

TEST_F(SectionAreasTest, aSmartGroupWhoseRuleWasResetAtOpenIsNamedOnce)
{
    // A Choose rule whose value lies past the field's items.
    SmartRule pastTheList;
    pastTheList.fieldId = kindId;
    pastTheList.fieldType = qint64(FieldType::Choose);
    pastTheList.op = SmartRuleOperators::kIs;
    pastTheList.value = 5; // the field has two items
    addRecord(QStringLiteral("Ann"));
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup(QStringLiteral("Odd kinds"), {pastTheList}, 0, 0));
    // Alerts from earlier tests in this process are still counted, so the check is relative.
    const int before = int(Alert::TestHook::shown().size());
    open();

    // The alert arrives later than `open()`, so the test polls for it.
    QTRY_COMPARE_WITH_TIMEOUT(Alert::TestHook::shown().size(), before + 1,
                              testsupport::scaled(5000));
    const AlertRequest told = Alert::TestHook::shown().last();
    EXPECT_EQ(told.messageText, QStringLiteral("Info"));
    // The message names the reset group in curly quotes.
    EXPECT_TRUE(told.informativeText.contains(QStringLiteral("“Odd kinds”")));
    // The check itself stays: the group now holds the default rule.
    for (const GroupEntry& group : document->store().groupTable().lowLevelGroups()) {
        if (group.smart) {
            EXPECT_EQ(group.rules, QList<SmartRule>{SmartRule::defaultRule()});
        }
    }

    // Told once: the reset rule is what the file holds now.
    section.reset();
    document.reset();
    host.reset();
    open();
    // Lets a queued alert show before the count is checked: the reopen must add none.
    QCoreApplication::processEvents();
    EXPECT_EQ(Alert::TestHook::shown().size(), before + 1);
}

TEST_F(SectionAreasTest, everyAppearanceControlIsReachableUnderTheListAtItsDefaultWidth)
{
    openWithGroup();
    AppearancePanel* panel = section->appearancePanel();
    ASSERT_TRUE(panel);
    section->enableFontButton(true);
    QScrollArea* scroll = appearanceSlot();
    ASSERT_TRUE(scroll);
    // The window is up when the panel first opens and makes its controls.
    section->view()->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(section->view()->window()));
    panel->panelButton()->click();
    // The open panel must be taller than 100 px, so the checks below are not run on an empty
    // panel.
    EXPECT_GT(panel->sizeHint().height(), 100);
    // Waits for the opening animation to settle at the panel's size hint and for the scroll area
    // to match it.
    QTRY_COMPARE_WITH_TIMEOUT(panel->height(), panel->sizeHint().height(),
                              testsupport::scaled(5000));
    QTRY_COMPARE_WITH_TIMEOUT(scroll->height(), panel->height(), testsupport::scaled(5000));
    // At the default width the panel fits, so no horizontal bar.
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    const QRect shown = scroll->viewport()->rect();
    int controls = 0;
    // Each focusable control visible within the panel must lie fully inside the viewport and be at
    // least as wide as its minimum size hint; the stream message names the control and its
    // geometry on failure.
    for (QWidget* control : panel->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(panel) || control->focusPolicy() == Qt::NoFocus)
            continue;
        ++controls;
        const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(shown.contains(at))
            << control->metaObject()->className() << " " << control->objectName().toStdString()
            << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
            << " in " << shown.width() << "x" << shown.height();
        EXPECT_GE(control->width(), control->minimumSizeHint().width())
            << control->metaObject()->className();
    }
    // At least 15 controls were checked, so the loop cannot pass by finding nothing.
    EXPECT_GE(controls, 15);
}

} // namespace

/*
 * Drives GroupCommands and RecordGroupMenuModel over the Contacts fixture, which gets two plain
 * groups, G (P0, P1) and H (P5), and a smart group S of the Berlin records. The tests select rows,
 * then read the menu items' check states or choose items, and then inspect group membership, the
 * listing and the selection. Commands fired from a real QMenu run only once posted events are
 * sent. The right-click cases run as a parameterised suite.
 */
#include "GroupsTestFixture.h"

#include "Alert.h"
#include "GroupCommands.h"
#include "MenuCommandTag.h"
#include "RecordGroupMenuModel.h"

#include <QAction>
#include <QMenu>

namespace groupstest {
namespace {

using Hook = Alert::TestHook;

class RecordGroupMenuTest : public GroupsTest {
protected:
    // The order matters: G goes to position 0, H to 1 and S to 2, and the tests index groups by
    // these positions. S matches the five even records P0, P2, P4, P6 and P8.
    void SetUp() override
    {
        GroupsTest::SetUp();
        commands = std::make_unique<GroupCommands>(*section);
        ASSERT_TRUE(document().createGroup(QStringLiteral("G"), records({0, 1}), 0));
        ASSERT_TRUE(document().createGroup(QStringLiteral("H"), records({5}), 1));
        SmartRule rule;
        rule.fieldId = fields.city;
        rule.fieldType = 1;
        rule.value = QStringLiteral("Berlin");
        ASSERT_TRUE(document().createSmartGroup(QStringLiteral("S"), {rule}, 2, 0));
    }
    // Gives one state per menu item, in the model's order, for the current selection.
    QList<Qt::CheckState> states() const
    {
        QList<Qt::CheckState> list;
        for (const RecordGroupMenuItem& item :
             RecordGroupMenuModel::items(store().groupTable().groups(), section->selectedRecords()))
            list.append(item.state);
        return list;
    }
    const DBManager& store() const { return section->document().store(); }

    std::unique_ptr<GroupCommands> commands;
};

TEST_F(RecordGroupMenuTest, itemsTellTheMembershipOfTheSelection)
{
    const QList<RecordGroupMenuItem> items =
        RecordGroupMenuModel::items(store().groupTable().groups(), section->selectedRecords());
    ASSERT_EQ(items.size(), 3); // None, G, H: no smart group
    EXPECT_EQ(items.at(1).title, QStringLiteral("G"));
    EXPECT_EQ(items.at(2).tag, 2);
    EXPECT_EQ(states(), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
    // In the full listing row n is Pn, so row 0 is P0, a member of G only. Selecting rows 0 to 2
    // adds P2, which G lacks, and that makes G partly checked.
    section->selectRows({0});
    EXPECT_EQ(states(), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
    section->selectRows({0, 1, 2});
    EXPECT_EQ(states(),
              (QList<Qt::CheckState>{Qt::Unchecked, Qt::PartiallyChecked, Qt::Unchecked}));
    section->selectRows({0, 1});
    EXPECT_EQ(states(), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
}

TEST_F(RecordGroupMenuTest, aMixedItemAddsTheRestAndAnOnItemTakesThemOut)
{
    section->selectRows({0, 1, 2});
    // Choosing a partly checked item adds to G the selected records it is missing, here P2.
    commands->recordGroupMenuChosen(1, Qt::PartiallyChecked);
    EXPECT_EQ(namesOf(store().groupTable().groups().at(0).records, fields.name),
              (QStringList{"P0", "P1", "P2"}));
    EXPECT_EQ(states().at(1), Qt::Checked);

    // With G itself listed, rows 0 and 1 are P0 and P1. Choosing the checked G takes them out,
    // leaving P2, and the listing is reloaded.
    section->selectGroupPosition(1);
    section->selectRows({0, 1});
    const int reloads = section->reloads;
    commands->recordGroupMenuChosen(1, Qt::Checked);
    EXPECT_EQ(listedNames(), QStringList{"P2"});
    EXPECT_GT(section->reloads, reloads);
}

TEST_F(RecordGroupMenuTest, noneTakesTheSelectionOutOfEveryPlainGroup)
{
    ASSERT_TRUE(document().addRecordsToGroup(records({0}), 1));
    section->selectRows({0});
    // P0 is now in both G and H. None removes it from both, but S keeps it because S's members
    // come from its rule.
    commands->recordGroupMenuChosen(RecordGroupMenuModel::kNoneTag, Qt::Unchecked);
    EXPECT_EQ(namesOf(store().groupTable().groups().at(0).records, fields.name), QStringList{"P1"});
    EXPECT_EQ(namesOf(store().groupTable().groups().at(1).records, fields.name), QStringList{"P5"});
    EXPECT_EQ(store().groupTable().groups().at(2).records.size(), 5); // the smart group keeps P0
}

TEST_F(RecordGroupMenuTest, onlySmartGroupsLeaveNoneAlone)
{
    // Deleting position 0 twice removes G and then H, which has moved up to position 0, leaving
    // only S.
    ASSERT_TRUE(document().deleteGroup(0));
    ASSERT_TRUE(document().deleteGroup(0));
    section->selectRows({0});
    EXPECT_EQ(RecordGroupMenuModel::items(store().groupTable().groups(), section->selectedRecords())
                  .size(),
              1);
}

TEST_F(RecordGroupMenuTest, aNewGroupFromTheSelectionFollowsTheSelectedGroup)
{
    section->selectGroupPosition(0);
    section->selectRows({3, 4});
    // Three answers are queued. The name G, which a group already has, comes first, and only New
    // ends up in the table; TearDown checks that all three answers were used.
    Hook::pushAnswer(0, QStringLiteral("G"));
    Hook::pushAnswer(0);
    Hook::pushAnswer(0, QStringLiteral("New"));
    commands->recordGroupMenuChosen(GroupCommands::kNewGroupFromSelectionTag, Qt::Unchecked);
    EXPECT_EQ(groupNames(), (QStringList{"New", "G", "H", "S"}));
    // The new group is inserted first, and the selection moves to its position 1, so the listing
    // shows its members P3 and P4.
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(listedNames(), (QStringList{"P3", "P4"}));
}

TEST_F(RecordGroupMenuTest, theMainMenusGroupItemCarriesTheMenuWhileRecordsAreSelected)
{
    QAction action;
    // With nothing selected, validate refuses the groups item.
    EXPECT_FALSE(commands->validate(MenuGroupsOfSelection, action));
    section->selectRows({5});
    ASSERT_TRUE(commands->validate(MenuGroupsOfSelection, action));
    QMenu* menu = action.menu<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator())
            titles.append(item->text() + (item->isChecked() ? "*" : ""));
    }
    // H is marked because P5 belongs to it. Separators are skipped in titles but remain in
    // actions(), so index 2 there is G.
    EXPECT_EQ(titles, (QStringList{"None", "G", "H*", "New Group from Selection…"}));
    menu->actions().at(2)->trigger();     // G: adds P5
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    EXPECT_EQ(store().groupTable().groups().at(0).records.size(), 3);
    // validate returns false for a tag outside these commands, such as MenuAbout.
    EXPECT_FALSE(commands->validate(MenuAbout, action));
}

// Describes one right click: the rows selected before it, the clicked row, the selection expected
// after it, and whether a menu is returned.
struct RightClickCase {
    const char* name;
    QList<int> selectedBefore;
    int clickedRow;
    QList<int> selectedAfter;
    bool menuShown;
};

class RightClicks : public RecordGroupMenuTest,
                    public ::testing::WithParamInterface<RightClickCase> {};

TEST_P(RightClicks, theSelectionAndTheMenuFollowTheClick)
{
    const RightClickCase& c = GetParam();
    section->selectRows(c.selectedBefore);
    // The returned menu, if any, is owned here and deleted at the end of the test.
    std::unique_ptr<QMenu> menu(commands->contextMenuForRightClick(c.clickedRow));
    EXPECT_EQ(section->selectedRows(), c.selectedAfter);
    EXPECT_EQ(bool(menu), c.menuShown);
}

// Each case's name field becomes its test name through the last lambda, so the names must stay
// valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Clicks, RightClicks,
    ::testing::Values(RightClickCase{"UnselectedRowBecomesTheSelection", {1, 2}, 4, {4}, true},
                      RightClickCase{"SelectedRowKeepsTheSelection", {1, 2}, 2, {1, 2}, true},
                      RightClickCase{"BelowTheRowsKeepsTheSelection", {1, 2}, 10, {1, 2}, true},
                      RightClickCase{"BelowTheRowsWithNothingSelected", {}, -1, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordGroupMenuTest, theContextMenuNamesOneOrSeveralRecords)
{
    section->selectRows({1});
    std::unique_ptr<QMenu> one(commands->recordContextMenu());
    // Items 0 to 2 are Group, Duplicate and Delete; their wording becomes plural once two records
    // are selected.
    EXPECT_EQ(one->actions().at(0)->text(), QStringLiteral("Group"));
    EXPECT_EQ(one->actions().at(1)->text(), QStringLiteral("Duplicate Record"));
    EXPECT_EQ(one->actions().at(2)->text(), QStringLiteral("Delete Record…"));
    section->selectRows({1, 2});
    std::unique_ptr<QMenu> several(commands->recordContextMenu());
    EXPECT_EQ(several->actions().at(1)->text(), QStringLiteral("Duplicate Records"));
    bool deleteAsked = false;
    // Triggering Delete only emits deleteRecordsRequested; the lambda notes that the signal
    // arrived after the posted events have run.
    QObject::connect(commands.get(), &GroupCommands::deleteRecordsRequested,
                     [&] { deleteAsked = true; });
    several->actions().at(2)->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    EXPECT_TRUE(deleteAsked);
}

} // namespace
} // namespace groupstest

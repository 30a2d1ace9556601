/*
 * Drives GroupCommands against the fixture's section and document. The clock is fixed so edit
 * dates can be compared, and every alert is answered ahead of time through the Alert test hook.
 * Queued answers are taken in order by the alerts the commands show, so the number and order of
 * pushAnswer calls must match the dialogs each command opens, and Hook::shown records what each
 * alert displayed. The tests cover plain and smart group commands, drops of rows onto groups,
 * reordering, the group context menu, the effect of group actions on the Use undo stack, and
 * building a new database from the listed records.
 */
#include "GroupsTestFixture.h"

#include "Alert.h"
#include "BundleFiles.h"
#include "Clock.h"
#include "DatabaseNames.h"
#include "FolderPaths.h"
#include "GroupCommands.h"
#include "GroupNames.h"
#include "MenuCommandTag.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "RecordEditCommand.h"
#include "SmartRuleOperators.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace groupstest {
namespace {

using Hook = Alert::TestHook;

// A fixed UTC instant that the overridden clock returns, so edit and creation dates can be
// compared exactly.
const QDateTime kNow(QDate(2026, 5, 4), QTime(10, 20, 30), QTimeZone::utc());

class GroupCommandsTest : public GroupsTest {
protected:
    void SetUp() override
    {
        GroupsTest::SetUp();
        // The override returns whole seconds since the epoch as a double.
        Clock::setOverride([] { return double(kNow.toSecsSinceEpoch()); });
        commands = std::make_unique<GroupCommands>(*section);
        // The services are the name check, the text that explains a refused name, the bundle copy,
        // and a check for a taken name that ignores letter case. Later tests install their own set
        // with a different copy step.
        commands->setLibraryServices({&DatabaseNames::isUsable, &DatabaseNames::unusableNameText,
                                      [](const QString& source, const QString& target) {
                                          return BundleFiles::copyBundle(source, target);
                                      },
                                      [](const QString& folder, const QString& fileName) {
                                          return DatabaseNames::takenIgnoringCase(folder, fileName);
                                      }});
    }
    void TearDown() override
    {
        // The commands object goes first, while the section and clock it works with still exist.
        commands.reset();
        Clock::setOverride(nullptr);
        GroupsTest::TearDown();
    }

    QDateTime editDate() const { return section->document().store().datesAndIcon().editDate(); }
    // Informative texts of every alert shown so far in the test, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const AlertRequest& request : Hook::shown())
            texts.append(request.informativeText);
        return texts;
    }
    // Builds the rule "City contains text", the smart group rule used throughout these tests.
    SmartRule cityRule(const QString& text) const
    {
        SmartRule rule;
        rule.fieldId = fields.city;
        rule.op = SmartRuleOperators::kContains;
        rule.value = text;
        return rule;
    }

    std::unique_ptr<GroupCommands> commands;
};

TEST_F(GroupCommandsTest, createRenameDuplicateAndDeleteAPlainGroup)
{
    // Button 0 with text answers the name prompt. Position 0 is All, so the first group sits at
    // position 1 and becomes selected.
    Hook::pushAnswer(0, QStringLiteral("G"));
    commands->addNewGroup();
    EXPECT_EQ(groupNames(), QStringList{"G"});
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(editDate(), kNow);

    // This call takes the group's table index 0, whereas the command calls take its position 1.
    ASSERT_TRUE(document().addRecordsToGroup(records({1, 2}), 0));
    Hook::pushAnswer(0, QStringLiteral("H"));
    commands->renameGroupAt(1);
    EXPECT_EQ(groupNames(), QStringList{"H"});
    // The rename prompt shows the old name as its placeholder.
    EXPECT_EQ(Hook::shown().last().textFieldPlaceholder, QStringLiteral("G"));

    // The copy gets the next free suffix, " 1", is placed after the original and selected, and
    // keeps the same members P1 and P2.
    commands->performGroupMenuCommand(GroupCommands::GroupMenuDuplicate);
    EXPECT_EQ(groupNames(), (QStringList{"H", "H 1"}));
    EXPECT_EQ(section->selectedGroupPosition(), 2);
    EXPECT_EQ(listedNames(), (QStringList{"P1", "P2"}));

    Hook::pushAnswer(0);
    // After the first delete, position 1 holds "H 1" and stays selected. Deleting the last group
    // falls back to All at position 0.
    EXPECT_TRUE(commands->deleteGroupAt(1));
    EXPECT_EQ(groupNames(), QStringList{"H 1"});
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(Hook::shown().last().messageText,
              QStringLiteral("Are you sure you want to delete the group “H”?"));

    Hook::pushAnswer(0);
    EXPECT_TRUE(commands->deleteGroupAt(1));
    EXPECT_TRUE(groupNames().isEmpty());
    EXPECT_EQ(section->selectedGroupPosition(), 0);
}

TEST_F(GroupCommandsTest, aTakenNameIsAskedAgainAndCancelChangesNothing)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("G"), {}, 0));
    // A taken name shows a warning, and after it is acknowledged the prompt is asked again; the
    // third answer, K, succeeds.
    Hook::pushAnswer(0, QStringLiteral("G"));
    Hook::pushAnswer(0); // the warning
    Hook::pushAnswer(0, QStringLiteral("K"));
    commands->addNewGroup();
    EXPECT_EQ(groupNames(), (QStringList{"G", "K"}));
    EXPECT_TRUE(shownTexts().contains(
        QStringLiteral("Group “G” already exists. Please insert another name.")));

    const QDateTime before = editDate();
    // Answer 1 cancels. Together with renaming to the same title, renaming to an empty name and
    // declining the delete, none of these changes the list or the edit date.
    Hook::pushAnswer(1, QStringLiteral("Z"));
    commands->addNewGroup();
    Hook::pushAnswer(0, QStringLiteral("G")); // renaming to the same title
    commands->renameGroupAt(1);
    Hook::pushAnswer(0, QString());
    commands->renameGroupAt(1);
    Hook::pushAnswer(1);
    EXPECT_FALSE(commands->deleteGroupAt(1));
    EXPECT_EQ(groupNames(), (QStringList{"G", "K"}));
    EXPECT_EQ(editDate(), before);
}

TEST_F(GroupCommandsTest, newSmartGroupNamesTakeTheFirstFreeNumber)
{
    // Numbering takes the lowest free number: with only "Smart Group 2" present it is 1, and once
    // 1 and 2 are both taken it is 3. duplicateName picks its suffix the same way.
    EXPECT_EQ(GroupNames::newSmartGroupName(store().groupTable().groups()),
              QStringLiteral("Smart Group 1"));
    ASSERT_TRUE(document().createGroup(QStringLiteral("Smart Group 2"), {}, 0));
    EXPECT_EQ(GroupNames::newSmartGroupName(store().groupTable().groups()),
              QStringLiteral("Smart Group 1"));
    ASSERT_TRUE(document().createGroup(QStringLiteral("Smart Group 1"), {}, 0));
    EXPECT_EQ(GroupNames::newSmartGroupName(store().groupTable().groups()),
              QStringLiteral("Smart Group 3"));
    EXPECT_EQ(
        GroupNames::duplicateName(QStringLiteral("Smart Group"), store().groupTable().groups()),
        QStringLiteral("Smart Group 3"));
}

TEST_F(GroupCommandsTest, theRuleSheetCreatesASmartGroupAfterTheSelectedGroup)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("A"), {}, 0));
    ASSERT_TRUE(document().createGroup(QStringLiteral("B"), {}, 1));
    // Position 1 is A. The new smart group is inserted right after it, which pushes B to position
    // 3.
    section->selectGroupPosition(1);
    commands->perform(MenuNewSmartGroup);
    RuleViewManager* sheet = commands->ruleManager();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->name(), QStringLiteral("Smart Group 1"));
    // userInfo is true for a new group and false when an existing one is edited.
    EXPECT_TRUE(sheet->userInfo().toBool());
    ASSERT_EQ(sheet->rules().size(), 1);
    EXPECT_EQ(sheet->rules().first().fieldId, fields.name);

    // As a user would: the City field, "Contains" stays, "berlin" typed, OK clicked.
    sheet->fieldBox(0)->setCurrentIndex(1);
    // QComboBox emits activated only on user interaction, so the test emits it itself after
    // changing the index.
    emit sheet->fieldBox(0)->activated(1);
    auto* text = sheet->valueView(0)->findChild<QLineEdit*>();
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QStringLiteral("berlin"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(groupNames(), (QStringList{"A", "Smart Group 1", "B"}));
    EXPECT_EQ(section->selectedGroupPosition(), 2);
    // Selection moves to the new group, and the list shows the records its rule matches.
    EXPECT_EQ(listedNames(), (QStringList{"P0", "P2", "P4", "P6", "P8"}));
    const QList<SmartRule> stored = *store().smartGroups().rulesArrayForSmartGroupAtIndex(1);
    ASSERT_EQ(stored.size(), 1);
    // On saving, each rule also records the type of its field, here 1 for City.
    EXPECT_EQ(stored.first().fieldType, 1); // the field's type is added
    EXPECT_EQ(editDate(), kNow);
}

TEST_F(GroupCommandsTest, anEmptyOrTakenSmartGroupNameKeepsTheSheetOpen)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("Taken"), {}, 0));
    commands->addNewSmartGroup();
    RuleViewManager* sheet = commands->ruleManager();
    // A name of only spaces counts as empty. Each refusal shows one alert that needs an answer,
    // and the sheet stays open until cancel.
    sheet->setName(QStringLiteral("  "));
    Hook::pushAnswer(0);
    sheet->ok();
    EXPECT_TRUE(sheet->isVisible());
    sheet->setName(QStringLiteral("Taken"));
    Hook::pushAnswer(0);
    sheet->ok();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(shownTexts().last(),
              QStringLiteral("Smart group “Taken” already exists. Please insert another name."));
    EXPECT_EQ(groupNames(), QStringList{"Taken"});
    sheet->cancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(groupNames(), QStringList{"Taken"});
}

TEST_F(GroupCommandsTest, editingASmartGroupChangesItsRulesAndMembers)
{
    ASSERT_TRUE(document().createSmartGroup(QStringLiteral("S"), {cityRule("Paris")}, 0, 0));
    section->selectGroupPosition(1);
    commands->renameGroupAt(1);
    RuleViewManager* sheet = commands->ruleManager();
    EXPECT_FALSE(sheet->userInfo().toBool());
    EXPECT_EQ(sheet->name(), QStringLiteral("S"));
    ASSERT_EQ(sheet->rules().size(), 1);
    EXPECT_EQ(sheet->rules().first().value, QVariant("Paris"));
    sheet->setRules({cityRule("Berlin")});
    sheet->ok(); // the unchanged name is no conflict with itself
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(listedNames(), (QStringList{"P0", "P2", "P4", "P6", "P8"}));
}

TEST_F(GroupCommandsTest, duplicatingASmartGroupCopiesItsRules)
{
    // The fourth argument is the match mode, and the copy keeps it. "S 1" is taken, so the copy is
    // named "S 2" and placed right after S.
    ASSERT_TRUE(document().createSmartGroup(QStringLiteral("S"), {cityRule("Paris")}, 0, 1));
    ASSERT_TRUE(document().createGroup(QStringLiteral("S 1"), {}, 1));
    section->selectGroupPosition(1);
    commands->performGroupMenuCommand(GroupCommands::GroupMenuDuplicate);
    EXPECT_EQ(groupNames(), (QStringList{"S", "S 2", "S 1"}));
    EXPECT_TRUE(store().groupTable().groups().at(1).smart);
    EXPECT_EQ(store().groupTable().groups().at(1).match, 1);
    // The copy is smart with its own members, the five records that match the copied rule.
    EXPECT_EQ(store().groupTable().groups().at(1).records.size(), 5);
}

TEST_F(GroupCommandsTest, duplicatingAllCopiesTheListedRecords)
{
    // Duplicating All copies every listed record into a new plain group named "All 1"; an empty
    // row selection does not limit the copy.
    section->selectRows({});
    commands->duplicateGroupAt(0);
    EXPECT_EQ(groupNames(), QStringList{"All 1"});
    EXPECT_EQ(store().groupTable().groups().first().records.size(), 10);
    EXPECT_EQ(section->selectedGroupPosition(), 1);
}

// rows are list rows, position is the drop target in the group bar, and members is the plain
// group's size afterwards.
struct DropCase {
    const char* name;
    QList<int> rows;
    int position;
    bool accepted;
    int members;
};

class GroupDrops : public GroupCommandsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(GroupDrops, rowsDroppedOnAPlainGroupJoinIt)
{
    // Plain sits at position 1 with record 9, Smart at 2, and position 3 lies past the last group.
    ASSERT_TRUE(document().createGroup(QStringLiteral("Plain"), records({9}), 0));
    ASSERT_TRUE(document().createSmartGroup(QStringLiteral("Smart"), {cityRule("x")}, 1, 0));
    const DropCase& c = GetParam();
    EXPECT_EQ(commands->addRowsToGroup(c.rows, c.position), c.accepted);
    EXPECT_EQ(store().groupTable().groups().at(0).records.size(), c.members);
    EXPECT_TRUE(store().groupTable().groups().at(1).records.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Drops, GroupDrops,
    ::testing::Values(DropCase{"OntoPlain", {0, 3}, 1, true, 3},
                      DropCase{"MembersAreNotAddedTwice", {9, 9, 1}, 1, true, 2},
                      DropCase{"OutOfRangeRowsAreIgnored", {-1, 10, 2}, 1, true, 2},
                      DropCase{"OnlyOutOfRangeRows", {10, 42}, 1, false, 1},
                      DropCase{"OntoSmart", {0}, 2, false, 1},
                      DropCase{"OntoAll", {0}, 0, false, 1},
                      DropCase{"PastTheBar", {0}, 3, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupCommandsTest, aDropKeepsTheListAndItsSelection)
{
    // The drop changes neither the selected group, still All, nor the selected rows.
    ASSERT_TRUE(document().createGroup(QStringLiteral("Plain"), {}, 0));
    section->selectRows({1, 4, 6});
    ASSERT_TRUE(commands->addRowsToGroup({1, 4, 6}, 1));
    EXPECT_EQ(store().groupTable().groups().at(0).records.size(), 3);
    EXPECT_EQ(section->selectedGroupPosition(), 0);
    EXPECT_EQ(section->selectedRows(), QList<int>({1, 4, 6}));
}

TEST_F(GroupCommandsTest, aReorderKeepsTheSelectedGroupSelected)
{
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(document().createGroup(QString::fromLatin1(name), {},
                                           store().groupTable().groups().size()));
    section->selectGroupPosition(1);
    // After the rotation the order is B C A. A result of 0 leaves the order as it was, while 1
    // applies it and keeps A selected, now at position 3. A selection on All stays at 0.
    QList<GroupOrderEntry> order = commands->reorderEntries();
    std::rotate(order.begin(), order.begin() + 1, order.end()); // B C A
    commands->reorderFinished(0, order);
    EXPECT_EQ(groupNames(), (QStringList{"A", "B", "C"}));
    commands->reorderFinished(1, order);
    EXPECT_EQ(groupNames(), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(section->selectedGroupPosition(), 3);
    section->selectGroupPosition(0);
    commands->reorderFinished(1, commands->reorderEntries());
    EXPECT_EQ(section->selectedGroupPosition(), 0);
}

TEST_F(GroupCommandsTest, theGroupMenuOffersTheCommandsOfItsGroup)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("Empty"), {}, 0));
    ASSERT_TRUE(document().createSmartGroup(QStringLiteral("S"), {cityRule("Paris")}, 1, 0));
    // Separators read "-", a disabled item gets "!", and the lambda deletes each menu because the
    // caller owns it.
    const auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("-")
                                              : action->text() + (action->isEnabled() ? "" : "!"));
        delete menu;
        return list;
    };
    // All offers no rename or delete. The empty group's new database item is disabled because it
    // lists no records. Opening a menu also selects its group.
    EXPECT_EQ(titles(commands->groupMenu(0)),
              (QStringList{"Duplicate Group…", "Create New Database Based On This Group…", "-",
                           "Reorder Groups"}));
    EXPECT_EQ(titles(commands->groupMenu(1)),
              (QStringList{"Rename Group…", "Duplicate Group…",
                           "Create New Database Based On This Group…!", "Delete Group…", "-",
                           "Reorder Groups"}));
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(titles(commands->groupMenu(2)),
              (QStringList{"Edit Smart Group…", "Duplicate Smart Group…",
                           "Create New Database Based On This Smart Group…", "Delete Smart Group…",
                           "-", "Reorder Groups"}));

    QList<GroupOrderEntry> requested;
    // The reorder command emits the entries of all groups except All, each with its position.
    QObject::connect(commands.get(), &GroupCommands::reorderRequested,
                     [&](const QList<GroupOrderEntry>& entries) { requested = entries; });
    commands->performGroupMenuCommand(GroupCommands::GroupMenuReorder);
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested.at(1).name, QStringLiteral("S"));
    EXPECT_EQ(requested.at(1).position, 1);
}

// Records which record ids an undo or redo writes.
class RecordingTarget : public RecordEditTarget {
public:
    bool writeRecordStep(qint64 recordId, const QList<QPair<qint64, QVariant>>&) override
    {
        applied.append(recordId);
        return true;
    }
    QList<qint64> applied;
};

TEST_F(GroupCommandsTest, anotherGroupsMenuKeepsPendingFormUndoEntries)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("Odd"), records({1, 3}), 0));
    // Record 4 is not in Odd, so the pending entry refers to a record that Odd does not list.
    const qint64 edited = records({4}).first()->recId;
    RecordingTarget target;
    QUndoStack* stack = section->document().undoStack(DatabaseDocument::Section::Use);
    stack->push(
        new RecordEditCommand(&target, edited, {{fields.city, "Rome", "Berlin"}}, "Typing"));
    // Opening another group's menu selects it, yet the undo entry survives.
    delete commands->groupMenu(1);
    EXPECT_EQ(section->selectedGroupPosition(), 1);
    EXPECT_EQ(stack->count(), 1);
    // The entry names its record by ID: undoing it reaches that record, listed or not.
    stack->undo();
    EXPECT_EQ(target.applied, QList<qint64>{edited});
}

TEST_F(GroupCommandsTest, newGroupsAndClicksOnAGroupClearPendingUndoEntries)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("Odd"), records({1, 3}), 0));
    RecordingTarget target;
    QUndoStack* stack = section->document().undoStack(DatabaseDocument::Section::Use);
    stack->push(new RecordEditCommand(&target, 1, {{fields.city, "Rome", "Berlin"}}, "Typing"));
    // Even a cancelled new group, answered with 1, empties the stack, as does clicking a group,
    // which then lists its records.
    Hook::pushAnswer(1);
    commands->perform(MenuNewGroup);
    EXPECT_EQ(stack->count(), 0);

    stack->push(new RecordEditCommand(&target, 1, {{fields.city, "Rome", "Berlin"}}, "Typing"));
    commands->groupButtonClicked(1);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(listedNames(), (QStringList{"P1", "P3"}));

    // The second action of the new group menu opens the rule sheet. Its command is posted, so it
    // runs only once the posted events are sent.
    std::unique_ptr<QMenu> menu(commands->newGroupMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    QCoreApplication::sendPostedEvents(); // a menu's command runs after the menu
    EXPECT_TRUE(commands->ruleManager()->isVisible());
    commands->ruleManager()->cancel();
}

class NewDatabaseTest : public GroupCommandsTest {
protected:
    // Path of a database bundle named name with the .cardexo extension in the databases folder.
    QString targetOf(const QString& name) const
    {
        return QDir(FolderPaths::databasesPath()).filePath(name + ".cardexo");
    }
};

TEST_F(NewDatabaseTest, holdsOnlyTheListedRecordsWithoutGroupsAndAnnouncesItself)
{
    ASSERT_TRUE(document().createGroup(QStringLiteral("Few"), records({2, 5, 7}), 0));
    ASSERT_TRUE(document().createSmartGroup(QStringLiteral("S"), {cityRule("Paris")}, 1, 0));
    section->selectGroupPosition(1);
    QStringList announced;
    const int token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::NewDatabaseCreated, nullptr, [&](const Notification& n) {
            announced.append(n.userInfo.value(NotificationKey::NewDatabaseName).toString());
        });

    // Six alerts in all: prompt, refusal, prompt, "exists" warning, prompt and success. "contacts"
    // is refused because a name differing only in letter case is taken.
    Hook::pushAnswer(0, QStringLiteral("../x"));
    Hook::pushAnswer(0); // refused name
    Hook::pushAnswer(0, QStringLiteral("contacts"));
    Hook::pushAnswer(0); // exists, in another letter case
    Hook::pushAnswer(0, QStringLiteral("Few"));
    Hook::pushAnswer(0); // success
    commands->performGroupMenuCommand(GroupCommands::GroupMenuNewDatabase);
    NotificationCenter::defaultCenter().removeObserver(token);

    const QList<AlertRequest> shown = Hook::shown();
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.at(1).messageText, QStringLiteral("Warning"));
    EXPECT_EQ(shown.at(1).informativeText, DatabaseNames::unusableNameText("../x"));
    EXPECT_EQ(shown.at(3).informativeText,
              QStringLiteral("Database “contacts” already exists. Please insert another name."));
    EXPECT_EQ(shown.at(5).messageText, QStringLiteral("Success"));
    // The refused name left no file, not even outside the databases folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(FolderPaths::databasesPath()).filePath("../x.cardexo")));
    EXPECT_EQ(announced, QStringList{"Few"});

    // The new database holds only the listed records P2, P5 and P7, has no groups, and dates both
    // its creation and its last edit at kNow. The open document keeps its ten records and two
    // groups.
    DBManager copy;
    ASSERT_TRUE(copy.openDB(targetOf("Few")));
    ASSERT_TRUE(copy.records().loadDbData());
    EXPECT_EQ(namesOf(copy.records().dbData(), fields.name), (QStringList{"P2", "P5", "P7"}));
    EXPECT_TRUE(copy.groupTable().groups().isEmpty());
    EXPECT_EQ(copy.datesAndIcon().creationDate(), kNow);
    EXPECT_EQ(copy.datesAndIcon().editDate(), kNow);
    EXPECT_EQ(store().records().dbData().size(), 10);
    EXPECT_EQ(store().groupTable().groups().size(), 2);
}

TEST_F(NewDatabaseTest, aFailedCopyShowsTheErrorAndLeavesNothing)
{
    // A copy that fails shows the error text, leaves no bundle and posts no notification.
    commands->setLibraryServices({&DatabaseNames::isUsable, &DatabaseNames::unusableNameText,
                                  [](const QString&, const QString&) { return false; }});
    bool announced = false;
    const int token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::NewDatabaseCreated, nullptr,
        [&](const Notification&) { announced = true; });
    Hook::pushAnswer(0, QStringLiteral("Copy"));
    Hook::pushAnswer(0);
    commands->newDatabaseFromListedRecords();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(shownTexts().last(), QStringLiteral("Error creating database from group records"));
    EXPECT_FALSE(QFileInfo::exists(targetOf("Copy")));
    EXPECT_FALSE(announced);
}

TEST_F(NewDatabaseTest, aCopyThatCannotBeOpenedIsRemoved)
{
    // The copy step leaves a bundle without its database file.
    commands->setLibraryServices(
        {&DatabaseNames::isUsable, &DatabaseNames::unusableNameText,
         [](const QString&, const QString& target) { return QDir().mkpath(target + "/images"); }});
    Hook::pushAnswer(0, QStringLiteral("Broken"));
    Hook::pushAnswer(0);
    commands->newDatabaseFromListedRecords();
    EXPECT_EQ(Hook::shown().last().messageText, QStringLiteral("Error"));
    EXPECT_FALSE(QFileInfo::exists(targetOf("Broken")));
}

TEST_F(NewDatabaseTest, isUnavailableWhileNoRecordIsListed)
{
    // With an empty group listed, the command returns before any prompt.
    ASSERT_TRUE(document().createGroup(QStringLiteral("Empty"), {}, 0));
    section->selectGroupPosition(1);
    commands->newDatabaseFromListedRecords();
    EXPECT_TRUE(Hook::shown().isEmpty());
}

} // namespace
} // namespace groupstest

/*
 * Exercises the store's groups through a fixture that opens a fresh store with four fields and
 * four records. It covers plain groups (fixed member lists) and smart groups (members computed
 * from rules), checking both the in-memory lists and the rows of the file's groups table. Each
 * row's id is the group's position, and its array column holds a binary property list of members
 * or rules. expectInStep checks that the two in-memory lists, the positions and the rows still
 * agree after a change. Many tests call reload to prove the file alone gives the same state, and
 * Clock overrides pin the dates that writes stamp.
 */
#include "SQLiteHelper.h"
#include "StoreFixture.h"

#include "Clock.h"
#include "Plist.h"
#include "SmartRuleOperators.h"
#include "VariantLists.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

using namespace storetest;
using namespace SmartRuleOperators;

namespace {

// Group names in list order, for comparing against an expected order.
QStringList names(const GroupList& groups)
{
    QStringList list;
    for (const GroupEntry& group : groups)
        list.append(group.name);
    return list;
}

// Record ids in member order; order matters, because members keep the order in which they joined.
QList<qint64> ids(const RecordList& records)
{
    QList<qint64> list;
    for (const RecordPtr& record : records)
        list.append(record->recId);
    return list;
}

class GroupsTest : public StoreTest {
protected:
    // Four fields of different types and four records, known below by index k: apple 1, Banana 5,
    // cherry 12, Date 3. recordIds[k] holds record k's id.
    void SetUp() override
    {
        StoreTest::SetUp();
        openNew();
        name = addField("Name", FieldType::Main);
        amount = addField("Amount", FieldType::Number);
        kind = addField("Kind", FieldType::Choose, QVariantList{"A", "B", "C", "D"});
        done = addField("Done", FieldType::Checkbox);
        for (const auto& [text, number] : {std::pair{"apple", "1"}, std::pair{"Banana", "5"},
                                           std::pair{"cherry", "12"}, std::pair{"Date", "3"}}) {
            const qint64 id = db.records().addRecordToDb(
                recordFor(db, {{name, QString::fromLatin1(text)}, {amount, number}}));
            ASSERT_GT(id, 0);
            recordIds.append(id);
        }
        // Loads the added records into memory, so every test starts from a loaded store.
        ASSERT_TRUE(db.records().loadDbData());
    }
    // Clears the clock override so a pinned time does not carry into the next test.
    void TearDown() override { Clock::setOverride(nullptr); }

    // Looks up fixture record k through its saved id.
    RecordPtr record(int k) const { return db.records().recordDataForID(recordIds.at(k)); }
    RecordList records(std::initializer_list<int> ks) const
    {
        RecordList list;
        for (int k : ks)
            list.append(record(k));
        return list;
    }

    // Positions, names and rows agree: n is the index in both lists and the row's id.
    void expectInStep(const QStringList& expected)
    {
        EXPECT_EQ(names(db.groupTable().lowLevelGroups()), expected);
        EXPECT_EQ(names(db.groupTable().groups()), expected);
        for (qsizetype k = 0; k < db.groupTable().groups().size(); ++k) {
            EXPECT_EQ(db.groupTable().lowLevelGroups().at(k).position, k);
            EXPECT_EQ(db.groupTable().groups().at(k).position, k);
            EXPECT_EQ(query(bundle, QStringLiteral("SELECT name FROM groups WHERE id = %1").arg(k))
                          .toString(),
                      expected.at(k))
                << "row " << k;
        }
        EXPECT_EQ(query(bundle, "SELECT count(*) FROM groups").toLongLong(), expected.size());
    }

    // The group name goes into the SQL literal as given, so a name holding a quote must be passed
    // with the quote doubled, as in "C''s". A blob that does not decode falls back to an empty
    // variant.
    QList<GroupMember> storedMembers(const QString& group)
    {
        const QVariant bytes =
            query(bundle, QStringLiteral("SELECT array FROM groups WHERE name = '%1'").arg(group));
        return VariantLists::fromVariant<GroupMember>(
            Plist::fromBinary(bytes.toByteArray()).value_or(QVariant()));
    }
    // The same row read as storedMembers, decoded as rules instead of members.
    QList<SmartRule> storedRules(const QString& group)
    {
        const QVariant bytes =
            query(bundle, QStringLiteral("SELECT array FROM groups WHERE name = '%1'").arg(group));
        return VariantLists::fromVariant<SmartRule>(
            Plist::fromBinary(bytes.toByteArray()).value_or(QVariant()));
    }

    // Reopens the bundle with a fresh store object, as a new window would.
    void reload()
    {
        // After a failed record load the groups stay empty, as a later test shows, so both steps
        // are needed for the groups to come back.
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_TRUE(db.records().loadDbData());
    }

    // Field ids returned by addField, used both as rule fields and as record keys.
    qint64 name = 0, amount = 0, kind = 0, done = 0;
    QList<qint64> recordIds;
};

} // namespace

TEST_F(GroupsTest, aNewDatabaseGetsAnEmptyGroupsTable)
{
    EXPECT_TRUE(db.groupTable().groups().isEmpty());
    // The table gets its match column even before any smart group exists.
    EXPECT_TRUE(columns(bundle, "groups").contains("match"));
}

TEST_F(GroupsTest, createAtZeroMovesTheOthersDown)
{
    ASSERT_TRUE(db.plainGroups().createGroup("A", records({0}), 0));
    ASSERT_TRUE(db.plainGroups().createGroup("B", records({1}), 1));
    // Created at position 0 while two groups exist: A and B move to positions 1 and 2, and their
    // rows' ids follow.
    ASSERT_TRUE(db.plainGroups().createGroup("C's", records({2, 3}), 0));
    expectInStep({"C's", "A", "B"});
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records),
              (QList<qint64>{recordIds[2], recordIds[3]}));
    // The quote is doubled for the SQL literal. Each member is stored as its record id paired with
    // that record's creation time.
    EXPECT_EQ(storedMembers("C''s"), (QList<GroupMember>{{recordIds[2], record(2)->created},
                                                         {recordIds[3], record(3)->created}}));

    // A later change of B's members goes to B's row.
    ASSERT_TRUE(db.plainGroups().insertRecords(records({3}), 2));
    // Index 2 is B after the shift, so B now holds records 1 and 3 while A keeps its single
    // member.
    EXPECT_EQ(storedMembers("B").size(), 2);
    EXPECT_EQ(storedMembers("A").size(), 1);
    // With three groups, positions 0 to 3 are accepted for a new group; 4 and -1 are refused.
    EXPECT_FALSE(db.plainGroups().createGroup("X", {}, 4)); // beyond the end
    EXPECT_FALSE(db.plainGroups().createGroup("X", {}, -1));

    // After reopening, B's members come back in the order in which they joined.
    reload();
    expectInStep({"C's", "A", "B"});
    EXPECT_EQ(ids(db.groupTable().groups().at(2).records),
              (QList<qint64>{recordIds[1], recordIds[3]}));
}

TEST_F(GroupsTest, deleteAtZeroKeepsPositionsWithoutGaps)
{
    // Each group is appended at the current size, which is the end position.
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(db.plainGroups().createGroup(n, {}, db.groupTable().groups().size()));
    // Deleting position 0 renumbers the rest to 0 and 1, leaving no gap.
    ASSERT_TRUE(db.groupTable().deleteGroup(0));
    expectInStep({"B", "C"});
    // Only two groups remain, so position 2 names none and is refused.
    EXPECT_FALSE(db.groupTable().deleteGroup(2));
    ASSERT_TRUE(db.groupTable().deleteGroup(1));
    expectInStep({"B"});
}

TEST_F(GroupsTest, reorderAddressesEveryRowOnce)
{
    // Two groups share the name Twin, so the order list must tell them apart by their current
    // position.
    for (const char* n : {"Bob's", "A", "Twin", "Twin"})
        ASSERT_TRUE(db.plainGroups().createGroup(n, {}, db.groupTable().groups().size()));
    // Last is the only group with a member, to show that members travel with a group when it
    // moves.
    ASSERT_TRUE(db.plainGroups().createGroup("Last", records({0}), 4));
    // Each entry is a group's name and old position, listed in the new order: old 3 becomes 0, old
    // 4 becomes 1, old 0 becomes 2, and so on.
    const QList<GroupOrderEntry> order{
        {"Twin", 3}, {"Last", 4}, {"Bob's", 0}, {"Twin", 2}, {"A", 1}};
    ASSERT_TRUE(db.groupTable().setGroupsOrder(order));
    expectInStep({"Twin", "Last", "Bob's", "Twin", "A"});
    // Last, now at position 1, still holds record 0.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records), QList<qint64>{recordIds[0]});
    reload();
    expectInStep({"Twin", "Last", "Bob's", "Twin", "A"});

    // A list that does not name every group once, by position and name, changes nothing.
    const QList<QList<GroupOrderEntry>> refused{
        {{"Twin", 0}, {"Last", 1}, {"Bob's", 2}, {"Twin", 3}},
        {{"Twin", 0}, {"Last", 1}, {"Bob's", 2}, {"Twin", 3}, {"Twin", 3}},
        {{"Twin", 0}, {"Last", 1}, {"Bob's", 2}, {"Twin", 3}, {"B", 4}},
        {{"Twin", 0}, {"Last", 1}, {"Bob's", 2}, {"Twin", 3}, {"A", 5}},
    };
    // Refused in turn: a list that leaves one group out, one that names a group twice, one with an
    // unknown name, and one with a position past the end.
    for (const QList<GroupOrderEntry>& list : refused)
        EXPECT_FALSE(db.groupTable().setGroupsOrder(list));
    expectInStep({"Twin", "Last", "Bob's", "Twin", "A"});
}

TEST_F(GroupsTest, renameAndDateForGroupName)
{
    // Creation stamps the clock's time, half second included.
    Clock::setOverride([] { return 1650000000.5; });
    ASSERT_TRUE(db.plainGroups().createGroup("Old", {}, 0));
    ASSERT_TRUE(db.plainGroups().createGroup("Other", {}, 1));
    // A later time, seen only by the rename.
    Clock::setOverride([] { return 1660000000.0; });
    ASSERT_TRUE(db.groupTable().renameGroup(db.groupTable().groups().at(0), "It's new"));
    expectInStep({"It's new", "Other"});
    EXPECT_EQ(db.groupTable().dateForGroupName("It's new").toSecsSinceEpoch(), 1660000000);
    // Other keeps its creation date to the millisecond: 1650000000.5 s is 1650000000500 ms.
    EXPECT_EQ(db.groupTable().dateForGroupName("Other").toMSecsSinceEpoch(), 1650000000500);
    // Old no longer exists, and a name with no group gives the epoch in UTC rather than failing.
    EXPECT_EQ(db.groupTable().dateForGroupName("Old"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    GroupEntry stranger;
    stranger.name = "Stranger";
    // A group entry that is not in the table cannot be renamed.
    EXPECT_FALSE(db.groupTable().renameGroup(stranger, "X"));
}

TEST_F(GroupsTest, everyGroupTakesOneDateStoredAsTheSyncDateIs)
{
    ASSERT_TRUE(db.plainGroups().createGroup("A", {}, 0));
    ASSERT_TRUE(db.plainGroups().createGroup("B", {}, 1));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1797156520489, Qt::UTC);
    // One call stamps every group with the same date.
    ASSERT_TRUE(db.groupTable().setGroupsDate(date));
    ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
    EXPECT_TRUE(db.datesAndIcon().setSyncDate(date));
    for (const char* name : {"A", "B"})
        EXPECT_EQ(db.groupTable().dateForGroupName(name), date) << name;
    // The sync date comes back as seconds with a fraction (milliseconds divided by 1000), so it
    // matches the groups' date to the millisecond.
    EXPECT_EQ(db.datesAndIcon().getDates().at(2), double(date.toMSecsSinceEpoch()) / 1000.0);
}

TEST_F(GroupsTest, addingMembersSkipsThoseAlreadyThere)
{
    Clock::setOverride([] { return 1650000000.0; });
    ASSERT_TRUE(db.plainGroups().createGroup("G", records({0, 1}), 0));
    Clock::setOverride([] { return 1660000000.0; });
    // Inserting only current members succeeds but writes nothing, which the unchanged date shows.
    ASSERT_TRUE(
        db.plainGroups().insertRecords(records({1, 0}), 0)); // all members already: nothing written
    EXPECT_EQ(db.groupTable().dateForGroupName("G").toSecsSinceEpoch(), 1650000000);
    // Record 2 is added once though named twice, and record 1 is skipped, so the list grows by
    // one.
    ASSERT_TRUE(db.plainGroups().insertRecords(records({2, 1, 2}), 0));
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records),
              (QList<qint64>{recordIds[0], recordIds[1], recordIds[2]}));
    EXPECT_EQ(storedMembers("G").size(), 3);
    // A write that adds members stamps the group with the current time.
    EXPECT_EQ(db.groupTable().dateForGroupName("G").toSecsSinceEpoch(), 1660000000);

    ASSERT_TRUE(db.plainGroups().removeRecords(records({0, 2}), 0));
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records), QList<qint64>{recordIds[1]});
    // The stored pair for the remaining member is unchanged by the removal.
    EXPECT_EQ(storedMembers("G"), (QList<GroupMember>{{recordIds[1], record(1)->created}}));
    // With one group, indexes 1 and -1 name no group, so both calls fail.
    EXPECT_FALSE(db.plainGroups().insertRecords(records({0}), 1));
    EXPECT_FALSE(db.plainGroups().removeRecords(records({0}), -1));
}

TEST_F(GroupsTest, everyFailedWriteLeavesListsAndRowsAsTheyWere)
{
    // Three groups of both kinds, holding members, so every operation below has something to
    // change.
    ASSERT_TRUE(db.plainGroups().createGroup("A", records({0}), 0));
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("S", {SmartRule{name, 0, kContains, "an"}}, 1, 0));
    db.smartGroups().rebuildSmartGroupAtIndex(1);
    ASSERT_TRUE(db.plainGroups().createGroup("C", records({1, 2}), 2));
    // Snapshots of both in-memory lists, and of every row's id, name, array and date, taken before
    // any write is refused.
    const GroupList stored = db.groupTable().lowLevelGroups();
    const GroupList handedOut = db.groupTable().groups();
    const QVariant rows = query(bundle, "SELECT group_concat(id || name || hex(array) || "
                                        "ifnull(date, ''), ';') FROM groups");

    struct Case {
        const char* operation;
        std::function<bool()> run;
    };
    // Each case must return false under the triggers and leave both lists and the rows equal to
    // the snapshots. A list changed before the file refused the write would fail here.
    const Case cases[] = {
        {"create", [&] { return db.plainGroups().createGroup("N", records({3}), 0); }},
        {"create smart", [&] { return db.smartGroups().createSmartGroup("N", {}, 1, 1); }},
        {"delete", [&] { return db.groupTable().deleteGroup(0); }},
        {"delete all", [&] { return db.groupTable().deleteAllGroups(); }},
        {"rename",
         [&] { return db.groupTable().renameGroup(db.groupTable().groups().at(2), "N"); }},
        {"edit smart",
         [&] {
             return db.smartGroups().editSmartGroup(db.groupTable().groups().at(1), 1, {}, "N");
         }},
        {"reorder",
         [&] {
             return db.groupTable().setGroupsOrder({{"C", 2}, {"S", 1}, {"A", 0}});
         }},
        {"insert members", [&] { return db.plainGroups().insertRecords(records({3}), 0); }},
        {"remove members", [&] { return db.plainGroups().removeRecords(records({1}), 2); }},
        {"remove from all",
         [&] {
             return db.plainGroups().removeRecordsFromAllGroups(records({0, 1}));
         }},
        {"insert rule",
         [&] {
             return db.smartGroups().insertRule(SmartRule{done, 16, 0, {}},
                                                db.groupTable().lowLevelGroups().at(1));
         }},
    };
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // Together these triggers abort every insert, update and delete on groups, so each operation's
    // write fails in the file.
    exec(bundle, "CREATE TRIGGER no_insert BEFORE INSERT ON groups BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    exec(bundle, "CREATE TRIGGER no_update BEFORE UPDATE ON groups BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    exec(bundle, "CREATE TRIGGER no_delete BEFORE DELETE ON groups BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    // The same snapshots are checked after every case, so one partial change would also spoil the
    // cases that follow it.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run()) << c.operation;
        EXPECT_EQ(db.groupTable().lowLevelGroups(), stored) << c.operation;
        EXPECT_EQ(db.groupTable().groups(), handedOut) << c.operation;
        EXPECT_EQ(query(bundle, "SELECT group_concat(id || name || hex(array) || "
                                "ifnull(date, ''), ';') FROM groups"),
                  rows)
            << c.operation;
    }
    // After all the refusals, positions, names and row ids still agree.
    expectInStep({"A", "S", "C"});
}

TEST_F(GroupsTest, deleteAllGroupsAnswersWhatHappened)
{
    ASSERT_TRUE(db.plainGroups().createGroup("A", {}, 0));
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    exec(bundle, "CREATE TRIGGER no_delete BEFORE DELETE ON groups BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    // A refused delete reports failure and keeps the group.
    EXPECT_FALSE(db.groupTable().deleteAllGroups());
    expectInStep({"A"});
    exec(bundle, "DROP TRIGGER no_delete");
    EXPECT_TRUE(db.groupTable().deleteAllGroups());
    expectInStep({});
    exec(bundle, "DROP TABLE groups");
    // With the table dropped there is nothing to delete, and that counts as success.
    EXPECT_TRUE(db.groupTable().deleteAllGroups()); // no table, no groups
}

TEST_F(GroupsTest, loadPrunesMembersWithoutRecordOnlyAfterACompleteRead)
{
    ASSERT_TRUE(db.plainGroups().createGroup("G", records({0, 1, 2}), 0));
    // Deleting record 1's row directly leaves G with a member that has no record.
    exec(bundle, QStringLiteral("DELETE FROM data_table WHERE id = %1").arg(recordIds[1]));
    const QVariant before = query(bundle, "SELECT array FROM groups");

    // Records that cannot be read completely: the group stays as it is in the file.
    exec(bundle, QStringLiteral("ALTER TABLE data_table RENAME COLUMN `%1` TO hidden").arg(done));
    // With the Done field's column renamed, reading the records fails: no groups are loaded, and
    // the member without a record is not pruned from the file.
    ASSERT_TRUE(db.openDB(bundle));
    EXPECT_FALSE(db.records().loadDbData());
    EXPECT_TRUE(db.groupTable().groups().isEmpty());
    EXPECT_EQ(query(bundle, "SELECT array FROM groups"), before);

    // A lazily opened store reads groups without pruning or writing.
    DBManager lazy;
    // A lazy open followed by loadGroupsTable reads the stored groups as they are, stale member
    // included, and leaves the row untouched.
    ASSERT_TRUE(lazy.openDBLazy(bundle));
    lazy.groupTable().loadGroupsTable();
    ASSERT_EQ(lazy.groupTable().lowLevelGroups().size(), 1);
    EXPECT_EQ(lazy.groupTable().lowLevelGroups().at(0).members.size(), 3);
    EXPECT_EQ(query(bundle, "SELECT array FROM groups"), before);

    // With the column back, a full load succeeds and prunes record 1 both from memory and from the
    // row.
    exec(bundle, QStringLiteral("ALTER TABLE data_table RENAME COLUMN hidden TO `%1`").arg(done));
    reload();
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records),
              (QList<qint64>{recordIds[0], recordIds[2]}));
    EXPECT_EQ(storedMembers("G").size(), 2);
}

TEST_F(GroupsTest, positionsOutOfStepAreRenumberedAtLoad)
{
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(db.plainGroups().createGroup(n, {}, db.groupTable().groups().size()));
    // Ids 7, 9 and 9 leave a gap and a duplicate. Loading renumbers them 0, 1, 2 and keeps A, B, C
    // in that order.
    exec(bundle, "UPDATE groups SET id = 7 WHERE name = 'A'");
    exec(bundle, "UPDATE groups SET id = 9 WHERE name = 'B'");
    exec(bundle, "UPDATE groups SET id = 9 WHERE name = 'C'");
    reload();
    expectInStep({"A", "B", "C"});
}

TEST_F(GroupsTest, smartGroupsFollowTheirRules)
{
    // Two rules: the name contains A, and the amount is greater than 4. The fourth argument of
    // createSmartGroup picks whether all rules (0) or any rule (1) must hold, as the results below
    // confirm.
    const QList<SmartRule> rules{SmartRule{name, 0, kContains, "A"},
                                 SmartRule{amount, 3, kIsGreater, "4"}};
    ASSERT_TRUE(db.smartGroups().createSmartGroup("All", rules, 0, 0));
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Any", rules, 1, 1));
    // A new smart group has no members until it is rebuilt.
    EXPECT_TRUE(db.groupTable().groups().at(0).records.isEmpty()); // members only after a rebuild
    db.smartGroups().rebuildSmartGroupAtIndex(0);
    // A group can be rebuilt either by index or through its entry.
    db.smartGroups().rebuildSmartGroup(db.groupTable().lowLevelGroups().at(1));
    // apple 1, Banana 5, cherry 12, Date 3
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records), QList<qint64>{recordIds[1]});
    // Both rules hold only for Banana (contains an a, and 5 > 4), so All has record 1 alone. Under
    // any rule, apple, Banana and Date contain an a and cherry passes by amount, so Any has all
    // four. Contains ignores case, since apple matches "A".
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[0], recordIds[1], recordIds[2], recordIds[3]}));
    EXPECT_EQ(db.smartGroups().rulesArrayForSmartGroupAtIndex(0), rules);
    EXPECT_EQ(db.smartGroups().rulesArrayForSmartGroupName("Any"), rules);
    // An unknown name or an out-of-range index gives no rules at all rather than an empty list.
    EXPECT_FALSE(db.smartGroups().rulesArrayForSmartGroupName("None").has_value());
    EXPECT_FALSE(db.smartGroups().rulesArrayForSmartGroupAtIndex(2).has_value());

    // Renames Any to Small, switches it to all rules, and replaces its rules with amount less than
    // 4.
    ASSERT_TRUE(db.smartGroups().editSmartGroup(db.groupTable().groups().at(1), 0,
                                                {SmartRule{amount, 3, kIsLesser, "4"}}, "Small"));
    db.smartGroups().rebuildSmartGroupAtIndex(1);
    // apple 1 and Date 3 are below 4.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[0], recordIds[3]}));
    expectInStep({"All", "Small"});

    reload();
    // After reopening, the smart members are recomputed without a rebuild call, and the match
    // setting is kept.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[0], recordIds[3]}));
    EXPECT_EQ(db.groupTable().groups().at(1).match, 0);
}

TEST_F(GroupsTest, theDefaultRuleGroupHasNoMembers)
{
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Default", {SmartRule::defaultRule()}, 0, 0));
    // Even a record with an empty name does not match the default rule.
    ASSERT_GE(db.records().addRecordToDb(recordFor(db, {{name, QString()}})), 0);
    db.smartGroups().rebuildSmartGroupAtIndex(0);
    EXPECT_TRUE(db.groupTable().groups().at(0).records.isEmpty());
}

TEST_F(GroupsTest, recordsJoinAndLeaveGroupsAsTheyChange)
{
    ASSERT_TRUE(db.plainGroups().createGroup("Plain", records({0, 1}), 0));
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Big", {SmartRule{amount, 3, kIsGreater, "4"}}, 1, 0));
    // Big holds Banana 5 and cherry 12.
    db.smartGroups().rebuildSmartGroupAtIndex(1);
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[1], recordIds[2]}));

    // A changed record that now passes goes to the end; one that no longer passes leaves.
    ASSERT_TRUE(
        db.records().modifyRecordFields({amount}, changeFor(db, {{amount, "40"}}), recordIds[0]));
    // apple, raised to 40, joins Big after the existing members.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[1], recordIds[2], recordIds[0]}));
    ASSERT_TRUE(
        db.records().modifyRecordFields({amount}, changeFor(db, {{amount, "2"}}), recordIds[1]));
    // Banana, lowered to 2, leaves Big.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[2], recordIds[0]}));

    // A new record that passes joins.
    const qint64 added = db.records().addRecordToDb(recordFor(db, {{name, "Fig"}, {amount, "99"}}));
    ASSERT_GT(added, 0);
    // Fig at 99 joins at the end without a rebuild call.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[2], recordIds[0], added}));

    // A deleted record leaves every group, in memory and in the plain group's row.
    ASSERT_TRUE(db.records().deleteRecordWithIDs({recordIds[0]}));
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records), QList<qint64>{recordIds[1]});
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records), (QList<qint64>{recordIds[2], added}));
    // The plain group's row is rewritten too, down to one member.
    EXPECT_EQ(storedMembers("Plain").size(), 1);
}

TEST_F(GroupsTest, rulesAreValidatedAgainstTheStructure)
{
    // A rule made for another type of its field, and one on a choice that no longer exists.
    ASSERT_TRUE(db.smartGroups().createSmartGroup(
        "Typed", {SmartRule{amount, 1, kContains, "1"}, SmartRule{name, 0, kContains, "e"}}, 0, 0));
    // Choice keeps its rule, since item 3 (D) still exists when the groups are loaded.
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Choice", {SmartRule{kind, 8, kIs, 3}}, 1, 0));
    // A smart group created with no rules is stored with the default rule, as the reload shows.
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Empty", {}, 2, 0));
    reload();
    // Loading validates the rules and rewrites the stored list. The amount rule, whose second
    // value differs from the one the other amount rules use, is dropped, and the name rule stays.
    EXPECT_EQ(storedRules("Typed"), (QList<SmartRule>{SmartRule{name, 0, kContains, "e"}}));
    EXPECT_EQ(db.groupTable().lowLevelGroups().at(0).rules, storedRules("Typed"));
    EXPECT_EQ(storedRules("Choice"), (QList<SmartRule>{SmartRule{kind, 8, kIs, 3}}));
    EXPECT_EQ(storedRules("Empty"), QList<SmartRule>{SmartRule::defaultRule()});

    // Give record 3 the choice "D", then take "D" out of the items: the rule goes and the
    // group, left without rules, gets the default rule and is rebuilt.
    ASSERT_TRUE(
        db.records().modifyRecordFields({kind}, changeFor(db, {{kind, qint64(3)}}), recordIds[3]));
    // Record 3 joins Choice as soon as its value changes, with no rebuild call.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records), QList<qint64>{recordIds[3]});
    // Relabelling the field without D drops the rule that named D and empties the group.
    ASSERT_TRUE(db.structure().setdbFieldLabel("Kind", kind, QVariantList{"A", "B", "C"}));
    EXPECT_EQ(storedRules("Choice"), QList<SmartRule>{SmartRule::defaultRule()});
    EXPECT_TRUE(db.groupTable().groups().at(1).records.isEmpty());

    // Deleting the only field a group's rules use leaves it the default rule.
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Done", {SmartRule{done, 16, kChecked, {}}}, 3, 0));
    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(done));
    // The group's only rule went with its field, so it falls back to the default rule, both in the
    // row and in memory.
    EXPECT_EQ(storedRules("Done"), QList<SmartRule>{SmartRule::defaultRule()});
    EXPECT_EQ(db.groupTable().lowLevelGroups().at(3).rules,
              QList<SmartRule>{SmartRule::defaultRule()});
}

TEST_F(GroupsTest, deletingARulesFieldRecomputesTheMembersAtOnce)
{
    // apple 1, Banana 5, cherry 12, Date 3: "Big" holds Banana and cherry, "Big A" (either rule)
    // every record.
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Big", {SmartRule{amount, 3, kIsGreater, "4"}}, 0, 0));
    ASSERT_TRUE(db.smartGroups().createSmartGroup(
        "Big A", {SmartRule{amount, 3, kIsGreater, "4"}, SmartRule{name, 0, kContains, "A"}}, 1,
        1));
    db.smartGroups().rebuildSmartGroupAtIndex(0);
    db.smartGroups().rebuildSmartGroupAtIndex(1);
    // Big holds Banana and cherry; Big A matches on either rule, so it holds all four.
    ASSERT_EQ(ids(db.groupTable().groups().at(0).records),
              (QList<qint64>{recordIds[1], recordIds[2]}));

    // Deleting the amount field removes its rules and recomputes the members at once, with no
    // rebuild call.
    ASSERT_TRUE(db.structure().deletedbFieldAtIndex(amount));
    // The default rule matches no record; the other group follows its rule left.
    EXPECT_TRUE(db.groupTable().groups().at(0).records.isEmpty());
    // Only the name rule remains for Big A: apple, Banana and Date contain an a, and cherry does
    // not.
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[0], recordIds[1], recordIds[3]}));
    // As a new read of the file gives them.
    reload();
    EXPECT_TRUE(db.groupTable().groups().at(0).records.isEmpty());
    EXPECT_EQ(ids(db.groupTable().groups().at(1).records),
              (QList<qint64>{recordIds[0], recordIds[1], recordIds[3]}));
}

TEST_F(GroupsTest, chooseRulesFollowTheirItemText)
{
    // Choice rules hold item indexes: 1 and 2 are B and C, and 3 is D. Text A holds the index of
    // A, written as text.
    ASSERT_TRUE(db.smartGroups().createSmartGroup(
        "B or C", {SmartRule{kind, 8, kIs, 1}, SmartRule{kind, 8, kIs, 2}}, 0, 1));
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Only D", {SmartRule{kind, 8, kIs, 3}}, 1, 0));
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Text A", {SmartRule{kind, 8, kIsNot, "0"}}, 2, 0));
    // Record 0 gets item 1 (B), so it alone is in B or C.
    ASSERT_TRUE(
        db.records().modifyRecordFields({kind}, changeFor(db, {{kind, qint64(1)}}), recordIds[0]));
    db.smartGroups().rebuildSmartGroupAtIndex(0);
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records), QList<qint64>{recordIds[0]});

    // "B" moves to the front and "D" goes away.
    ASSERT_TRUE(db.structure().setdbChooseFieldLabel("Kind", kind, {"B", "A", "C"}, true));
    EXPECT_EQ(storedRules("B or C"),
              (QList<SmartRule>{SmartRule{kind, 8, kIs, qint64(0)}, SmartRule{kind, 8, kIs, 2}}));
    // The index held as text is remapped as well, from "0" to "1", and keeps its text form.
    EXPECT_EQ(storedRules("Text A"), (QList<SmartRule>{SmartRule{kind, 8, kIsNot, "1"}}));
    // A group whose only rule named D falls back to the default rule.
    EXPECT_EQ(storedRules("Only D"), QList<SmartRule>{SmartRule::defaultRule()});
    EXPECT_EQ(db.groupTable().lowLevelGroups().at(0).rules, storedRules("B or C"));
    // Record 0 still holds B and stays a member.
    EXPECT_EQ(ids(db.groupTable().groups().at(0).records), QList<qint64>{recordIds[0]});
}

TEST_F(GroupsTest, insertRuleWritesOnlyANewRule)
{
    ASSERT_TRUE(db.smartGroups().createSmartGroup("S", {SmartRule::defaultRule()}, 0, 0));
    Clock::setOverride([] { return 1660000000.0; });
    // Inserting a rule equal to one already there succeeds but writes nothing, so the date is not
    // stamped.
    ASSERT_TRUE(db.smartGroups().insertRule(SmartRule::defaultRule(),
                                            db.groupTable().lowLevelGroups().at(0)));
    EXPECT_NE(db.groupTable().dateForGroupName("S").toSecsSinceEpoch(), 1660000000);
    const SmartRule checked{done, 16, kChecked, {}};
    // A new rule is appended after the existing one, and the group is stamped.
    ASSERT_TRUE(db.smartGroups().insertRule(checked, db.groupTable().lowLevelGroups().at(0)));
    EXPECT_EQ(storedRules("S"), (QList<SmartRule>{SmartRule::defaultRule(), checked}));
    EXPECT_EQ(db.groupTable().dateForGroupName("S").toSecsSinceEpoch(), 1660000000);
}

TEST_F(GroupsTest, ruleTextHoldingNulIsReadWholeAfterReopening)
{
    // Rule text with U+0000 in the middle, which a reader that stops at the first NUL would cut to
    // "a".
    const QString text = QStringLiteral(u"a\u0000b");
    const QList<SmartRule> rules{SmartRule{name, 0, kContains, text}};
    ASSERT_TRUE(db.smartGroups().createSmartGroup("Nul", rules, 0, 0));
    // As another writer may leave it: a further key, itself holding U+0000.
    QVariantMap stored = rules.first().toMap();
    // The extra key must be ignored on reading, and the rule text must come back whole.
    stored.insert(QStringLiteral(u"x\u0000"), text);
    exec(bundle, QStringLiteral("UPDATE groups SET array = X'%1' WHERE name = 'Nul'")
                     .arg(QString::fromLatin1(Plist::toBinary(QVariantList{stored}).toHex())));
    reload();
    // The rules read back equal the original ones, so the extra key is gone and the text keeps its
    // NUL.
    EXPECT_EQ(db.smartGroups().rulesArrayForSmartGroupName("Nul"), rules);
    db.smartGroups().rebuildSmartGroupAtIndex(0);
    // No fixture name contains "a", NUL, "b", so the rebuilt group is empty.
    EXPECT_TRUE(db.groupTable().groups().at(0).records.isEmpty());
}

TEST_F(GroupsTest, rulesThatCannotBeReadLeaveTheDatabaseOpen)
{
    // An XML property list nested 100000 arrays deep.
    const QByteArray deep = "<plist>" + QByteArray("<array>").repeated(100000) + "</plist>";
    // A valid binary property list with its last three bytes cut off.
    const QByteArray cut =
        Plist::toBinary(QVariantList{SmartRule::defaultRule().toMap()}).chopped(3);
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Deep", {SmartRule{name, 0, kContains, "a"}}, 0, 0));
    ASSERT_TRUE(
        db.smartGroups().createSmartGroup("Cut", {SmartRule{name, 0, kContains, "a"}}, 1, 0));
    exec(bundle, QStringLiteral("UPDATE groups SET array = X'%1' WHERE name = 'Deep'")
                     .arg(QString::fromLatin1(deep.toHex())));
    exec(bundle, QStringLiteral("UPDATE groups SET array = X'%1' WHERE name = 'Cut'")
                     .arg(QString::fromLatin1(cut.toHex())));
    // Reopening succeeds, and both groups still appear by name even though their rules cannot be
    // read.
    reload();
    EXPECT_EQ(names(db.groupTable().groups()), (QStringList{"Deep", "Cut"}));
    for (int k = 0; k < 2; ++k) {
        // Rebuilding a group whose rules failed to read gives no members rather than an error.
        db.smartGroups().rebuildSmartGroupAtIndex(k);
        EXPECT_TRUE(db.groupTable().groups().at(k).records.isEmpty());
    }
}

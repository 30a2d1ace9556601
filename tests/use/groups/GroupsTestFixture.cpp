/*
 * Builds the shared fixture for the group tests. SetUp empties the databases folder, creates a
 * Contacts bundle with six fields and ten records through a DBManager, then loads that bundle into
 * a ListedSection whose listing follows the selected group. The helpers find records by their Name
 * values and read names back in listing or group-table order. Every Alert answer a test queues
 * through Alert::TestHook must be used, which TearDown checks after the section is destroyed.
 */
#include "GroupsTestFixture.h"

#include "Alert.h"
#include "FolderPaths.h"
#include "StoreFixture.h"

#include <QDir>

namespace groupstest {

// Group positions start at 1: position 1 lists groups.at(0). Position 0, or any position past the
// last group, falls back to the base class's listing; with three groups, position 3 lists the
// third group and position 4 uses the base listing.
const RecordList& ListedSection::listedRecords() const
{
    const int position = selectedGroupPosition();
    // The const_cast lets this const override call document().
    const GroupList& groups =
        const_cast<ListedSection*>(this)->document().store().groupTable().groups();
    if (position >= 1 && position <= groups.size())
        return groups.at(position - 1).records;
    return TestUseSection::listedRecords();
}

void GroupsTest::SetUp()
{
    Alert::TestHook::reset();
    const QString databases = FolderPaths::databasesPath();
    // Removing the folder first means no bundle from an earlier test carries over into this one.
    QDir(databases).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(databases));
    bundle = storetest::makeBundle(databases, QStringLiteral("Contacts.cardexo"));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        fields.name =
            db.structure().addDbFieldLabel(QStringLiteral("Name"), FieldType::Main, QVariantList{});
        fields.city = db.structure().addDbFieldLabel(QStringLiteral("City"), FieldType::SmallText,
                                                     QVariantList{});
        fields.age = db.structure().addDbFieldLabel(QStringLiteral("Age"), FieldType::Number,
                                                    QVariantList{});
        fields.born =
            db.structure().addDbFieldLabel(QStringLiteral("Born"), FieldType::Date, QVariantList{});
        fields.kind =
            db.structure().addDbFieldLabel(QStringLiteral("Kind"), FieldType::Choose,
                                           QVariantList{QStringLiteral("A"), QStringLiteral("B")});
        fields.done = db.structure().addDbFieldLabel(QStringLiteral("Done"), FieldType::Checkbox,
                                                     QVariantMap{});
        ASSERT_GT(fields.done, 0);
        QList<RecordValues> rows;
        // Record i gets Name P<i>, City Berlin when i is even and Paris when it is odd, and Age
        // i*10; for example, i = 3 gives P3, Paris, 30. Born, Kind and Done get no values.
        for (int i = 0; i < 10; ++i) {
            rows.append(storetest::recordFor(
                db, {{fields.name, QStringLiteral("P%1").arg(i)},
                     {fields.city, i % 2 == 0 ? QStringLiteral("Berlin") : QStringLiteral("Paris")},
                     {fields.age, QString::number(i * 10)}}));
        }
        ASSERT_TRUE(db.records().addRecordsToDb(rows));
    }
    section = std::make_unique<ListedSection>(bundle);
    ASSERT_TRUE(section->load());
    ASSERT_EQ(store().records().dbData().size(), 10);
}

void GroupsTest::TearDown()
{
    // The section is destroyed first; then any queued answer left unused fails the test.
    section.reset();
    EXPECT_EQ(Alert::TestHook::pendingAnswers(), 0);
    Alert::TestHook::reset();
}

// Results follow the order of numbers, not store order, so records({5, 0}) gives P5 then P0. A
// number with no matching P<n> adds nothing, and a repeated number adds the record again.
RecordList GroupsTest::records(const QList<int>& numbers) const
{
    RecordList list;
    const RecordList& all = section->document().store().records().dbData();
    for (int n : numbers) {
        for (const RecordPtr& record : all) {
            if (record->value(fields.name).toString() == QStringLiteral("P%1").arg(n))
                list.append(record);
        }
    }
    return list;
}

QStringList GroupsTest::namesOf(const RecordList& records, qint64 nameField)
{
    QStringList names;
    for (const RecordPtr& record : records)
        names.append(record->value(nameField).toString());
    return names;
}

QStringList GroupsTest::listedNames() const
{
    return namesOf(section->listedRecords(), fields.name);
}

QStringList GroupsTest::groupNames() const
{
    QStringList names;
    for (const GroupEntry& group : section->document().store().groupTable().groups())
        names.append(group.name);
    return names;
}

} // namespace groupstest

// The merge under seeded random edits: two computers and the cloud folder's copy, all from one
// database, each computer editing and then syncing with the folder in turn, the dialogs answered
// by their defaults. After every merge nothing that neither side deleted is gone and every group
// member is the record it was; after two quiet rounds both computers hold the same.
#include "MergeFixture.h"

#include "Clock.h"
#include "FieldType.h"
#include "SQLiteHelper.h"
#include "StoreFixture.h"
#include "ValueConversions.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using storetest::recordFor;

// A record is known by its main field's text, which no edit changes.
struct RecordState {
    double modified = 0;
    QMap<QString, QString> values; // by field name, as text
};

struct GroupState {
    bool smart = false;
    int rules = 0;
    double date = 0;
    QStringList members; // main-field texts, sorted
};

// One copy as the invariants see it.
struct CopyState {
    QList<QPair<QString, int>> fields; // name, type, in order
    QMap<QString, RecordState> records;
    QMap<QString, GroupState> groups;

    bool operator==(const CopyState& other) const
    {
        if (fields != other.fields || records.keys() != other.records.keys() ||
            groups.keys() != other.groups.keys())
            return false;
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            if (it->values != other.records.value(it.key()).values)
                return false;
        }
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            const GroupState& g = other.groups.value(it.key());
            if (it->smart != g.smart || it->rules != g.rules || it->members != g.members)
                return false;
        }
        return true;
    }
};

bool trace()
{
    return qEnvironmentVariableIsSet("CARDEXO_MERGE_TRACE");
}

QString valueText(const FieldDefinition& field, const QVariant& value)
{
    if (field.type == FieldType::Number) {
        const QString text = value.toString();
        return text.isEmpty() ? text : ValueConversions::numberText(text);
    }
    return value.toString();
}

// Every group's change time by name, in one read of the file (as dateForGroupName answers it).
QHash<QString, double> groupDates(const QString& bundle)
{
    QHash<QString, double> dates;
    SqlConnection db = SQLiteHelper::openDbAtPath(bundle);
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("SELECT name, date FROM groups"), db);
    while (statement && statement.step() == SqlStatement::Step::Row) {
        const QString name = SQLiteHelper::stringFromColumn(0, statement);
        const QDateTime date = SQLiteHelper::dateFromColumn(1, statement);
        if (!dates.contains(name))
            dates.insert(name, date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0);
    }
    return dates;
}

CopyState stateOf(const QString& bundle)
{
    CopyState state;
    DBManager db;
    if (!db.openDB(bundle) || !db.loadDbData())
        return state;
    for (const FieldDefinition& field : db.dbStructure())
        state.fields.append({field.name, int(field.type)});
    for (const RecordPtr& record : db.dbData()) {
        RecordState r;
        r.modified = record->modified;
        for (const FieldDefinition& field : db.dbStructure()) {
            if (field.id != 1)
                r.values.insert(field.name, valueText(field, record->value(field.id)));
        }
        state.records.insert(record->value(qint64(1)).toString(), r);
    }
    const QHash<QString, double> dates = groupDates(bundle);
    for (const GroupEntry& group : db.groups()) {
        GroupState g;
        g.smart = group.smart;
        g.date = dates.value(group.name);
        if (group.smart) {
            g.rules =
                int(db.rulesArrayForSmartGroupName(group.name).value_or(QList<SmartRule>{}).size());
        } else {
            for (const RecordPtr& record : group.records)
                g.members.append(record->value(qint64(1)).toString());
            g.members.sort();
        }
        state.groups.insert(group.name, g);
    }
    return state;
}

std::string describe(const CopyState& state)
{
    QString text;
    for (const auto& [name, type] : state.fields)
        text += QStringLiteral("%1:%2 ").arg(name).arg(type);
    text += QLatin1Char('\n');
    for (auto it = state.records.cbegin(); it != state.records.cend(); ++it) {
        text += it.key() + QStringLiteral(" {");
        for (auto v = it->values.cbegin(); v != it->values.cend(); ++v)
            text += v.key() + QLatin1Char('=') + *v + QLatin1Char(' ');
        text += QStringLiteral("}\n");
    }
    for (auto it = state.groups.cbegin(); it != state.groups.cend(); ++it)
        text += QStringLiteral("group %1%2 [%3]\n")
                    .arg(it.key(), it->smart ? QStringLiteral(" smart") : QString(),
                         it->members.join(QLatin1Char(',')));
    return text.toStdString();
}

// One seeded case: its world of copies and what the edits deleted. With the cloud folder two
// computers sync with the folder's copy in turn; with the device one computer syncs with it,
// and the device edits its own copy in between.
class MergeCase {
public:
    MergeCase(quint32 seed, const QString& folder, bool device)
        : rng_(seed), dir_(folder), device_(device)
    {
        Clock::setOverride([this] { return now_; });
        a_ = dir_ + QStringLiteral("/a/Items.cardexo");
        b_ = dir_ + QStringLiteral("/b/Items.cardexo");
        cloud_ = dir_ + QStringLiteral("/cloud/Items.cardexo");
        work_ = dir_ + QStringLiteral("/Items_merged");
    }
    ~MergeCase() { Clock::setOverride(nullptr); }

    // Runs the case; the first broken invariant, or nothing.
    QString run()
    {
        if (!makeBase())
            return QStringLiteral("the base cannot be made");
        const int rounds = 2 + int(pick(3));
        for (int round = 0; round < rounds; ++round) {
            const QString& computer = device_ || round % 2 == 0 ? a_ : b_;
            const QString& edited = device_ && round % 2 == 1 ? cloud_ : computer;
            const int edits = 1 + int(pick(4));
            for (int e = 0; e < edits; ++e)
                if (!edit(edited))
                    return QStringLiteral("an edit was refused in round %1").arg(round);
            if (edited == cloud_)
                folderKnown_ = false;
            resolver_.answer =
                pick(2) ? StructureChoice::KeepThisComputer : StructureChoice::KeepOther;
            if (QString why = syncChecked(computer, round); !why.isEmpty())
                return why;
        }
        // Quiet rounds: the one who did not sync last goes first; each takes the folder's
        // structure.
        resolver_.answer = StructureChoice::KeepOther;
        const bool aLast = device_ || (rounds - 1) % 2 == 0;
        for (const QString* computer : {aLast && !device_ ? &b_ : &a_, aLast ? &a_ : &b_}) {
            if (QString why = syncChecked(*computer, -1); !why.isEmpty())
                return why;
        }
        const CopyState a = stateOf(a_);
        const CopyState b = stateOf(device_ ? cloud_ : b_);
        if (!(a == b))
            return QStringLiteral("after two quiet rounds the copies differ:\nA %1\nB %2")
                .arg(QString::fromStdString(describe(a)), QString::fromStdString(describe(b)));
        return {};
    }

private:
    quint32 pick(quint32 bound)
    {
        return std::uniform_int_distribution<quint32>(0, bound - 1)(rng_);
    }
    QString fresh(const char* prefix)
    {
        return QString::fromLatin1(prefix) + QString::number(++made_);
    }
    void tick() { now_ += 1 + pick(20); }

    bool makeBase()
    {
        const QString base = dir_ + QStringLiteral("/base/Items.cardexo");
        if (!mergetest::makeBundle(base))
            return false;
        {
            DBManager db;
            if (!db.openDB(base))
                return false;
            const qint64 note =
                db.addDbFieldLabel(QStringLiteral("Note"), FieldType::SmallText, {});
            const qint64 qty = db.addDbFieldLabel(QStringLiteral("Qty"), FieldType::Number, {});
            for (int i = 0; i < 4; ++i) {
                tick();
                if (db.addRecordToDb(recordFor(
                        db, {{1, fresh("r")}, {note, fresh("n")}, {qty, QString::number(pick(10))}},
                        now_, 0)) < 0)
                    return false;
            }
            if (!db.loadDbData() ||
                !db.createGroup(QStringLiteral("Base"), db.dbData().mid(0, 2), 0))
                return false;
            SmartRule rule{qty, qint64(FieldType::Number), 1, QStringLiteral("4")};
            if (!db.createSmartGroup(QStringLiteral("Smart"), {rule}, 1, 0))
                return false;
        }
        // A first sync made the folder's copy and B's from A's.
        tick();
        {
            DBManager db;
            if (!db.openDB(base))
                return false;
            db.createGeneralInfoTable();
            db.setSyncDate(DBManager::dateFromNumber(now_));
        }
        storetest::exec(base, QStringLiteral("UPDATE groups SET date = %1").arg(now_, 0, 'f', 3));
        return mergetest::copyBundle(base, a_) && mergetest::copyBundle(base, b_) &&
               mergetest::copyBundle(base, cloud_);
    }

    bool edit(const QString& bundle)
    {
        tick();
        DBManager db;
        if (!db.openDB(bundle) || !db.loadDbData())
            return false;
        const RecordList& records = db.dbData();
        QList<const FieldDefinition*> editable;
        for (const FieldDefinition& field : db.dbStructure()) {
            if (field.type == FieldType::SmallText || field.type == FieldType::Number)
                editable.append(&field);
        }
        QList<qsizetype> plain;
        for (qsizetype g = 0; g < db.groups().size(); ++g) {
            if (!db.groups().at(g).smart)
                plain.append(g);
        }
        const quint32 kind = pick(11);
        if (trace())
            qInfo("edit %u on %s", kind, bundle == a_ ? "A" : "B");
        switch (kind) {
        case 0:
        case 1: { // a record added
            QHash<qint64, QVariant> values{{1, fresh("r")}};
            for (const FieldDefinition* field : editable)
                values.insert(field->id, randomValue(*field));
            return db.addRecordToDb(recordFor(db, values, now_, 0)) > 0;
        }
        case 2:
        case 3: { // a record edited in one field
            if (records.isEmpty() || editable.isEmpty())
                return true;
            const RecordPtr record = records.at(pick(quint32(records.size())));
            const FieldDefinition* field = editable.at(pick(quint32(editable.size())));
            RecordValues change = storetest::changeFor(db, {{field->id, randomValue(*field)}});
            return db.modifyRecordFields({field->id}, change, record->recId);
        }
        case 4: { // a record deleted
            if (records.isEmpty())
                return true;
            const RecordPtr record = records.at(pick(quint32(records.size())));
            deletedRecords_.insert(record->value(qint64(1)).toString());
            return db.deleteRecordWithIDs({record->recId});
        }
        case 5: { // a group added with some members
            RecordList members;
            for (const RecordPtr& record : records)
                if (pick(2))
                    members.append(record);
            return db.createGroup(fresh("g"), members, db.groups().size());
        }
        case 6: { // a group renamed or deleted
            if (plain.isEmpty())
                return true;
            const qsizetype g = plain.at(pick(quint32(plain.size())));
            deletedGroups_.insert(db.groups().at(g).name);
            if (pick(2))
                return db.renameGroup(db.groups().at(g), fresh("g"));
            return db.deleteGroup(g);
        }
        case 7: { // a member moved in or out
            if (plain.isEmpty() || records.isEmpty())
                return true;
            const qsizetype g = plain.at(pick(quint32(plain.size())));
            const RecordPtr record = records.at(pick(quint32(records.size())));
            if (db.groups().at(g).records.contains(record))
                return db.removeRecords({record}, g);
            return db.insertRecords({record}, g);
        }
        case 8: // a field added
            return db.addDbFieldLabel(fresh("f"),
                                      pick(2) ? FieldType::SmallText : FieldType::Number, {}) > 0;
        case 9: { // a field other than Qty removed
            QList<const FieldDefinition*> removable;
            for (const FieldDefinition* field : editable)
                if (field->name != QStringLiteral("Qty"))
                    removable.append(field);
            if (removable.isEmpty())
                return true;
            return db.deletedbFieldAtIndex(removable.at(pick(quint32(removable.size())))->id);
        }
        default: { // a field retyped between text and number, as another program might
            QList<const FieldDefinition*> retypable;
            for (const FieldDefinition* field : editable)
                if (field->name != QStringLiteral("Qty"))
                    retypable.append(field);
            if (retypable.isEmpty())
                return true;
            const FieldDefinition* field = retypable.at(pick(quint32(retypable.size())));
            // The values stay as stored; each record changed now, as their meaning did.
            storetest::exec(bundle, QStringLiteral("UPDATE fields_table SET field_type = %1 "
                                                   "WHERE id = %2")
                                        .arg(field->type == FieldType::SmallText ? 3 : 1)
                                        .arg(field->id));
            storetest::exec(
                bundle,
                QStringLiteral("UPDATE data_table SET edit_date = %1").arg(now_, 0, 'f', 3));
            return true;
        }
        }
    }

    QVariant randomValue(const FieldDefinition& field)
    {
        if (field.type == FieldType::Number)
            return QString::number(pick(100));
        // Now and then a text that reads as a number.
        return pick(3) ? QVariant(fresh("t")) : QVariant(QString::number(pick(100)));
    }

    // `computer` syncs with the folder; the invariants of the merge are checked.
    QString syncChecked(const QString& computer, int round)
    {
        tick();
        const CopyState here = stateOf(computer);
        // Only syncs write the folder's copy, and it then holds what the last one merged.
        const CopyState folder = folderKnown_ ? folderState_ : stateOf(cloud_);
        QString why;
        if (!mergetest::syncCopies(resolver_, computer, cloud_, work_, !device_, &why))
            return QStringLiteral("round %1: the merge failed: %2").arg(round).arg(why);
        tick();
        const CopyState merged = stateOf(computer);
        folderState_ = merged;
        folderKnown_ = true;
        if (trace())
            qInfo("sync %s, answer %d\nhere %s\nfolder %s\nmerged %s", computer == a_ ? "A" : "B",
                  int(resolver_.answer), describe(here).c_str(), describe(folder).c_str(),
                  describe(merged).c_str());
        const QString where = QStringLiteral("round %1 (%2): ")
                                  .arg(round)
                                  .arg(computer == a_ ? QStringLiteral("A") : QStringLiteral("B"));
        for (const CopyState* side : {&here, &folder}) {
            for (auto it = side->records.cbegin(); it != side->records.cend(); ++it) {
                if (!deletedRecords_.contains(it.key()) && !merged.records.contains(it.key()))
                    return where + QStringLiteral("record %1 is gone").arg(it.key());
            }
            for (auto it = side->groups.cbegin(); it != side->groups.cend(); ++it) {
                if (!deletedGroups_.contains(it.key()) && !merged.groups.contains(it.key()))
                    return where + QStringLiteral("group %1 is gone").arg(it.key());
            }
        }
        for (auto it = merged.groups.cbegin(); it != merged.groups.cend(); ++it) {
            if (it->smart) {
                if (it->rules == 0)
                    return where + QStringLiteral("smart group %1 lost its rules").arg(it.key());
                continue;
            }
            // The version taken: the later, this computer's on a tie.
            const bool inHere = here.groups.contains(it.key());
            const bool inFolder = folder.groups.contains(it.key());
            const GroupState& from = inHere && (!inFolder || here.groups.value(it.key()).date >=
                                                                 folder.groups.value(it.key()).date)
                                         ? here.groups[it.key()]
                                         : folder.groups[it.key()];
            QStringList expected;
            for (const QString& member : from.members)
                if (merged.records.contains(member))
                    expected.append(member);
            if (it->members != expected)
                return where + QStringLiteral("group %1 holds [%2], not [%3]")
                                   .arg(it.key(), it->members.join(QLatin1Char(',')),
                                        expected.join(QLatin1Char(',')));
        }
        // A field the merged copy has is empty only where the version of the record that holds
        // the field in that form had it empty.
        for (auto it = merged.records.cbegin(); it != merged.records.cend(); ++it) {
            for (const auto& [name, type] : merged.fields) {
                if (name == QStringLiteral("Name") || !it->values.value(name).isEmpty())
                    continue;
                for (const CopyState* side : {&here, &folder}) {
                    if (!side->fields.contains(QPair<QString, int>{name, type}) ||
                        !side->records.contains(it.key()))
                        continue;
                    const RecordState& version = side->records[it.key()];
                    const CopyState* otherSide = side == &here ? &folder : &here;
                    // A version that is older than the other side's, and holds the field in
                    // the same form there, lost to a later edit.
                    if (otherSide->fields.contains(QPair<QString, int>{name, type}) &&
                        otherSide->records.contains(it.key()))
                        continue;
                    if (!version.values.value(name).isEmpty())
                        return where + QStringLiteral("record %1 lost its %2 '%3'")
                                           .arg(it.key(), name, version.values.value(name));
                }
            }
        }
        return {};
    }

    std::mt19937 rng_;
    QString dir_;
    bool device_ = false;
    QString a_, b_, cloud_, work_;
    double now_ = 1'800'000'000;
    int made_ = 0;
    mergetest::ScriptedResolver resolver_;
    QSet<QString> deletedRecords_;
    QSet<QString> deletedGroups_;
    CopyState folderState_;
    bool folderKnown_ = false;
};

// Seeds that once broke an invariant, kept as fixed cases.
const quint32 kFixedSeeds[] = {12, 13, 118, 372};

QString caseFolder()
{
    // Memory-backed where there is one: thousands of small databases are written.
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

QString runSeed(quint32 seed, bool device = false)
{
    QTemporaryDir dir(caseFolder() + QStringLiteral("/cardexo-merge-XXXXXX"));
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    return MergeCase(seed, dir.path(), device).run();
}

// The seeds in blocks, each a test of its own so that they run side by side.
constexpr quint32 kSeedsPerBlock = 100;

class MergeProperty : public ::testing::TestWithParam<quint32> {};

TEST_P(MergeProperty, NothingNeitherSideDeletedIsLostAndTheCopiesMeet)
{
    for (quint32 seed = GetParam() * kSeedsPerBlock; seed < (GetParam() + 1) * kSeedsPerBlock;
         ++seed) {
        const QString why = runSeed(seed);
        ASSERT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MergeProperty, ::testing::Range(quint32(0), quint32(15)));

// The same with the device: one computer, the device editing its own copy between syncs.
class MergePropertyWithTheDevice : public ::testing::TestWithParam<quint32> {};

TEST_P(MergePropertyWithTheDevice, NothingNeitherSideDeletedIsLostAndTheCopiesMeet)
{
    for (quint32 seed = GetParam() * kSeedsPerBlock; seed < (GetParam() + 1) * kSeedsPerBlock;
         ++seed) {
        const QString why = runSeed(seed, true);
        ASSERT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, MergePropertyWithTheDevice,
                         ::testing::Range(quint32(0), quint32(5)));

TEST(MergePropertyFixed, SeedsThatOnceFailed)
{
    for (const quint32 seed : kFixedSeeds) {
        const QString why = runSeed(seed);
        EXPECT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
    }
}

// CARDEXO_MERGE_SEED=N runs that seed alone (with the device when CARDEXO_MERGE_DEVICE is set),
// traced when CARDEXO_MERGE_TRACE is set.
TEST(MergePropertyFixed, OneSeedFromTheEnvironment)
{
    if (!qEnvironmentVariableIsSet("CARDEXO_MERGE_SEED"))
        GTEST_SKIP() << "CARDEXO_MERGE_SEED is not set";
    const quint32 seed = quint32(qEnvironmentVariableIntValue("CARDEXO_MERGE_SEED"));
    const bool device = qEnvironmentVariableIsSet("CARDEXO_MERGE_DEVICE");
    const QString why = runSeed(seed, device);
    EXPECT_TRUE(why.isEmpty()) << "seed " << seed << ": " << why.toStdString();
}

} // namespace

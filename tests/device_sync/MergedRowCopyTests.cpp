// The merged copy's records table is the same whether the records taken whole from one side are
// copied there in SQL or written one by one through the store: over values in every form a file
// may hold them, for every field type.
#include "DatabaseMerge.h"
#include "MergeFixture.h"
#include "MergedBundleWriter.h"
#include "RecordRowCopy.h"

#include "CalculationToken.h"
#include "Clock.h"
#include "FieldType.h"
#include "SmartRule.h"
#include "StoreFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

using mergetest::ScriptedResolver;
using mergetest::templatePath;
using storetest::exec;
using storetest::recordFor;

// Stored values as files written elsewhere may hold them, as SQL literals: each column of each
// record gets one of them.
const char* const kStoredValues[] = {
    "NULL",
    "0",
    "7",
    "-3",
    "9007199254740993",
    "1152921504606846976",
    "0.0",
    "-0.0",
    "0.30000000000000004",
    "123.45",
    "1e20",
    "1.5e-7",
    "'abc'",
    "''",
    "'Zürich ☎ 𝄞'",
    "CAST(X'C328' AS TEXT)",     // no UTF-8
    "CAST(X'EFBBBF41' AS TEXT)", // a byte-order mark
    "CAST(X'EFBFBF' AS TEXT)",   // U+FFFF
    "'a,b'",
    "'a,b,c'",
    "','",
    "'12.50'",
    "' 7'",
    "'1e3'",
    "X'00FF10'",
    "'x' || char(0) || 'y'",
    "'0,5'",
    "'2.5,-1'",
};
const char* const kCreationTimes[] = {"1000", "1000.25", "'2000.5'", "1000.1234567", "0"};
const char* const kModificationTimes[] = {"NULL", "0", "1500.123456789", "'1600'", "1700"};

// One row of a records table, each value as its storage class and bytes; a picture column only
// as whether it names a picture (the merge gives every picture a new ID).
QStringList tableRows(const QString& bundle, const QList<int>& pictureColumns,
                      const QString& table = QStringLiteral("data_table"))
{
    sqlite3* db = nullptr;
    sqlite3_open(QDir(bundle).filePath(QStringLiteral("database.db")).toUtf8().constData(), &db);
    sqlite3_stmt* statement = nullptr;
    // The schema's parts, not where their pages are.
    const QByteArray sql =
        (table == QStringLiteral("sqlite_master")
             ? QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name")
             : QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table))
            .toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK);
    QStringList rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement, c));
            if (pictureColumns.contains(c)) {
                row << name + QStringLiteral(" picture ") +
                           QString::number(sqlite3_column_int64(statement, c) > 0);
                continue;
            }
            const int type = sqlite3_column_type(statement, c);
            QByteArray bytes;
            if (type == SQLITE_FLOAT) {
                const double real = sqlite3_column_double(statement, c);
                bytes.resize(sizeof real);
                std::memcpy(bytes.data(), &real, sizeof real);
            } else if (type != SQLITE_NULL) {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, c));
                bytes = QByteArray(data, sqlite3_column_bytes(statement, c));
            }
            row << name + QLatin1Char(' ') + QString::number(type) + QLatin1Char(' ') +
                       QString::fromLatin1(bytes.toHex());
        }
        rows << row.join(QStringLiteral(" | "));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Every part of the schema and every row of every table but the records table.
QStringList otherTables(const QString& bundle)
{
    QStringList all = tableRows(bundle, {}, QStringLiteral("sqlite_master"));
    for (const QString& row : QStringList(all)) {
        // "type 3 <hex of table> | name 3 <hex> | ...": the tables by name.
        const QStringList parts = row.split(QStringLiteral(" | "));
        if (parts.size() < 2 || !parts.at(0).endsWith(QByteArray("table").toHex()))
            continue;
        const QString name = QString::fromUtf8(
            QByteArray::fromHex(parts.at(1).section(QLatin1Char(' '), 2).toLatin1()));
        if (name != QStringLiteral("data_table"))
            all << name << tableRows(bundle, {}, name);
    }
    return all;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RowCopyCase {
    const char* name;
    // This computer's copy has a field more, so the structures differ.
    bool extraFieldHere;
    StructureChoice kept;
};

class MergedRowCopyTest : public ::testing::TestWithParam<RowCopyCase> {
protected:
    // Both merges run at one moment: what a merge makes "now" is the same in both.
    void SetUp() override
    {
        Clock::setOverride([] { return 1.7e9 + 0.25; });
    }
    // Both copies as they were when they last met, before the other side's edits: without
    // what both held then, every record that differs would be put to the user.
    void meet()
    {
        for (const QString& bundle : {here, other})
            exec(bundle, QStringLiteral("UPDATE general_info SET sync = 1600000000.5"));
        met = SyncBase::fromBundle(here);
    }
    void TearDown() override
    {
        Clock::setOverride(nullptr);
        MergedBundleWriter::TestHook::setRowCopy(true);
        RecordRowCopy::TestHook::setPageCopy(true);
    }

    // A copy of every field type whose records hold every stored value in turn, and one picture.
    QString makeCopy(const QString& side)
    {
        const QString bundle = dir.filePath(side + QStringLiteral("/Stock.cardexo"));
        EXPECT_TRUE(mergetest::makeBundle(bundle));
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        struct Add {
            const char* label;
            FieldType type;
            QVariant options;
        };
        const Add adds[] = {
            {"City", FieldType::SmallText, QVariantList{}},
            {"Notes", FieldType::LargeText, QVariantList{120}},
            {"Price", FieldType::Number, QVariantList{}},
            {"Bought", FieldType::Date, QVariantList{true}},
            {"Alarm", FieldType::Time, QVariantList{true}},
            {"Seen", FieldType::DateTime, QVariantList{true}},
            {"Photo", FieldType::Image, QVariantList{false}},
            {"Kind", FieldType::Choose, QVariantList{"Books", "Music"}},
            {"More", FieldType::Separator, QVariantList{}},
            {"Range", FieldType::NumberPair, QVariantList{}},
            {"Total", FieldType::Calculation, QVariantList{}},
            {"Mail", FieldType::Email, QVariantList{}},
            {"Site", FieldType::Link, QVariantList{}},
            {"Done", FieldType::Checkbox, QVariantMap{{"Caption", "Yes"}}},
            {"Secret", FieldType::Password, QVariantMap{{"Ask", false}}},
            {"Phone", FieldType::Phone, QVariantList{}},
        };
        QHash<QString, qint64> ids;
        for (const Add& add : adds) {
            ids.insert(QString::fromLatin1(add.label),
                       db.structure().addDbFieldLabel(QString::fromLatin1(add.label), add.type,
                                                      add.options));
            EXPECT_GT(ids.value(QString::fromLatin1(add.label)), 0);
        }
        const Formula total{CalculationToken::field(ids.value("Price")),
                            CalculationToken::oper('*'),
                            CalculationToken::field(ids.value("Kind"))};
        EXPECT_TRUE(db.structure().setdbFieldLabel(QStringLiteral("Total"), ids.value("Total"),
                                                   CalculationToken::toStructure(total)));
        QList<RecordValues> records;
        for (int i = 0; i < kRecords; ++i)
            records << recordFor(db, {{1, QStringLiteral("Item %1").arg(i)}}, 1000 + i);
        EXPECT_TRUE(db.records().addRecordsToDb(records));
        // Every column but the main field's goes through every stored value.
        const QList<qint64> columns = ids.values();
        const int values = int(std::size(kStoredValues));
        for (int i = 0; i < kRecords; ++i) {
            QStringList sets;
            for (qsizetype c = 0; c < columns.size(); ++c)
                if (columns.at(c) != ids.value("Photo"))
                    sets << QStringLiteral("`%1` = %2")
                                .arg(columns.at(c))
                                .arg(QString::fromUtf8(kStoredValues[(i * 7 + c * 3) % values]));
            sets << QStringLiteral("create_date = %1")
                        .arg(QString::fromUtf8(kCreationTimes[i % std::size(kCreationTimes)]))
                 << QStringLiteral("edit_date = %1")
                        .arg(QString::fromUtf8(
                            kModificationTimes[(i / 5) % std::size(kModificationTimes)]));
            exec(bundle, QStringLiteral("UPDATE data_table SET %1 WHERE id = %2")
                             .arg(sets.join(QStringLiteral(", ")))
                             .arg(i + 1));
        }
        EXPECT_GT(
            db.records().addRecordToDb(recordFor(
                db,
                {{1, QStringLiteral("With a picture")},
                 {ids.value("Photo"), FieldValue::pictureValue(storetest::testPicture(),
                                                               storetest::testPicture(32, 24))}},
                5000)),
            0);
        photo = ids.value("Photo");
        return bundle;
    }

    // A copy whose records hold only what the store itself writes: every one goes over whole.
    QString makePlainCopy(const QString& side)
    {
        const QString bundle = dir.filePath(side + QStringLiteral("/Plain.cardexo"));
        EXPECT_TRUE(mergetest::makeBundle(bundle));
        DBManager db;
        EXPECT_TRUE(db.openDB(bundle));
        EXPECT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        const qint64 notes = db.structure().addDbFieldLabel(
            QStringLiteral("Notes"), FieldType::LargeText, QVariantList{120});
        const qint64 price =
            db.structure().addDbFieldLabel(QStringLiteral("Price"), FieldType::Number, {});
        const qint64 count =
            db.structure().addDbFieldLabel(QStringLiteral("Count"), FieldType::Number, {});
        const qint64 total = db.structure().addDbFieldLabel(
            QStringLiteral("Total"), FieldType::Calculation,
            CalculationToken::toStructure({CalculationToken::field(price),
                                           CalculationToken::oper('*'),
                                           CalculationToken::field(count)}));
        const qint64 mail =
            db.structure().addDbFieldLabel(QStringLiteral("Mail"), FieldType::Email, {});
        QList<RecordValues> records;
        for (int i = 0; i < kRecords; ++i) {
            QHash<qint64, QVariant> values{{1, QStringLiteral("Item %1").arg(i)},
                                           {price, QStringLiteral("%1.5").arg(i)}};
            if (i % 3 != 0)
                values.insert(count, QString::number(i % 7));
            if (i % 4 == 0)
                values.insert(total, QStringLiteral("stale"));
            if (i % 2 == 0)
                values.insert(notes, QStringLiteral("Zürich ☎ 𝄞\nline %1").arg(i));
            if (i % 5 == 0)
                values.insert(mail, QStringLiteral("a%1@example.org").arg(i));
            records << recordFor(db, values, 1000 + i, i % 2 ? 2000 + i : 0);
        }
        EXPECT_TRUE(db.records().addRecordsToDb(records));
        return bundle;
    }

    // Merges the two copies with or without the copy in SQL (`pages`: where it can, by a copy
    // of the source's file): the merged table and base.
    std::pair<QStringList, QByteArray> merge(bool rowCopy, bool pages = true)
    {
        MergedBundleWriter::TestHook::setRowCopy(rowCopy);
        RecordRowCopy::TestHook::setPageCopy(pages);
        const QString target = dir.filePath(!rowCopy ? QStringLiteral("one_by_one")
                                            : pages  ? QStringLiteral("copied")
                                                     : QStringLiteral("by_rows"));
        ScriptedResolver resolver;
        resolver.answer = GetParam().kept;
        DatabaseMerge merge(resolver, templatePath(), true);
        merge.setBase(met);
        EXPECT_TRUE(merge.merge(here, other, target)) << merge.errorText().toStdString();
        const std::optional<SyncBase> base = merge.takeMergedBase();
        EXPECT_TRUE(base.has_value());
        // Under one file name, which the file keeps: only what it holds may differ.
        const QString baseFile = target + QStringLiteral("_base/Merged.base");
        EXPECT_TRUE(base && base->write(baseFile));
        DBManager merged;
        EXPECT_TRUE(merged.openDB(target));
        QList<int> pictures;
        for (qsizetype i = 0; i < merged.structure().dbStructure().size(); ++i)
            if (merged.structure().dbStructure().at(i).type == FieldType::Image)
                pictures << int(i) + 3; // after the ID and the two times
        return {tableRows(target, pictures), fileBytes(baseFile)};
    }

    // The base of the merged copy `name` as a load of it reads its records.
    QByteArray rereadBase(const QString& name)
    {
        DBManager merged;
        EXPECT_TRUE(merged.openDB(dir.filePath(name)));
        EXPECT_TRUE(merged.records().loadDbData());
        const QString reread = dir.filePath(name + QStringLiteral("_reread/Merged.base"));
        EXPECT_TRUE(SyncBase::fromStore(merged).write(reread));
        return fileBytes(reread);
    }

    // Merged with and without the row copy: the same records, and those copied whole known as a
    // load of the merged copy reads them. Answers how many records the merge made.
    qsizetype expectTheSameEitherWay()
    {
        const auto [oneByOne, oneByOneBase] = merge(false);
        const auto [copied, copiedBase] = merge(true);
        EXPECT_EQ(copied, oneByOne);
        EXPECT_EQ(copiedBase, oneByOneBase);
        EXPECT_EQ(copiedBase, rereadBase(QStringLiteral("copied")));
        return oneByOne.size();
    }

    // Also by rows in SQL where the source's file could have been copied: the same records, and
    // the same everything else.
    qsizetype expectTheSameEveryWay()
    {
        const auto [byRows, byRowsBase] = merge(true, false);
        const auto [oneByOne, oneByOneBase] = merge(false);
        const auto [copied, copiedBase] = merge(true);
        EXPECT_EQ(byRows, oneByOne);
        EXPECT_EQ(copied, oneByOne);
        EXPECT_EQ(byRowsBase, oneByOneBase);
        EXPECT_EQ(copiedBase, oneByOneBase);
        EXPECT_EQ(copiedBase, rereadBase(QStringLiteral("copied")));
        const auto tables = [this](const char* name) {
            return otherTables(dir.filePath(QString::fromLatin1(name)))
                .join(QLatin1Char('\n'))
                .toStdString();
        };
        EXPECT_EQ(tables("copied"), tables("by_rows"));
        EXPECT_EQ(tables("one_by_one"), tables("by_rows"));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("copied/database.db-pages"))));
        return oneByOne.size();
    }

    static constexpr int kRecords = 60;
    QTemporaryDir dir;
    QString here;
    QString other;
    std::optional<SyncBase> met; // nothing: the copies never met
    qint64 photo = 0;
};

TEST_P(MergedRowCopyTest, HoldsWhatWritingRecordByRecordHolds)
{
    here = makeCopy(QStringLiteral("here"));
    other = dir.filePath(QStringLiteral("other/Stock.cardexo"));
    ASSERT_TRUE(mergetest::copyBundle(here, other));
    // The other side changed a third of the records later, and has records of its own.
    exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000 + id WHERE id % 3 = 0"));
    exec(other, QStringLiteral("INSERT INTO data_table (id, create_date, edit_date, `1`) "
                               "SELECT id + 1000, 7000 + id, 0, 'new ' || id FROM data_table "
                               "WHERE id % 4 = 0"));
    if (GetParam().extraFieldHere) {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Extra"), FieldType::SmallText,
                                                 QVariantList{}),
                  0);
        exec(here, QStringLiteral("UPDATE data_table SET `%1` = 'x' || id")
                       .arg(db.structure().dbStructure().last().id));
    }

    // Those copied whole and those added beside them alike.
    EXPECT_GT(expectTheSameEitherWay(), kRecords);
}

// A merge that copied every record whole knows them without reading the copy again: its base
// and calculations are those of the records as a load of the merged copy reads them.
TEST_P(MergedRowCopyTest, KnowsTheRecordsItCopiedAsALoadReadsThem)
{
    here = makePlainCopy(QStringLiteral("here"));
    other = dir.filePath(QStringLiteral("other/Plain.cardexo"));
    ASSERT_TRUE(mergetest::copyBundle(here, other));
    exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000 + id, `1` = 'changed' "
                               "WHERE id % 3 = 0"));
    if (GetParam().extraFieldHere) {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_GT(db.structure().addDbFieldLabel(QStringLiteral("Extra"), FieldType::SmallText,
                                                 QVariantList{}),
                  0);
    }

    EXPECT_EQ(expectTheSameEitherWay(), kRecords);
}

// Fields numbered with a gap on both sides (one deleted before they met) are numbered anew in
// the merged copy: the records copied whole under the new numbers are known as a load reads them.
TEST_P(MergedRowCopyTest, KnowsTheRecordsOfRenumberedFieldsAsALoadReadsThem)
{
    here = makePlainCopy(QStringLiteral("here"));
    {
        DBManager db;
        ASSERT_TRUE(db.openDB(here));
        ASSERT_TRUE(db.records().loadDbData());
        ASSERT_TRUE(db.structure().deletedbFieldAtIndex(db.structure().dbStructure().at(1).id));
    }
    other = dir.filePath(QStringLiteral("other/Plain.cardexo"));
    ASSERT_TRUE(mergetest::copyBundle(here, other));
    exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000 + id, `1` = 'changed' "
                               "WHERE id % 3 = 0"));

    EXPECT_EQ(expectTheSameEitherWay(), kRecords);
}

// Every record changed on the other side and nothing here: the merged copy is the other side's
// records under their own IDs, copied with its file where its values are as the store writes
// them, with the few that are not (and a picture) written one by one.
TEST_P(MergedRowCopyTest, TakesTheSideThatChangedEveryRecordAsItsFileHoldsIt)
{
    struct Case {
        const char* name;
        bool everyForm;        // values in every form a file may hold (else as the store writes)
        const char* otherEdit; // besides every record changed
        int byFile;            // copies made with the source's file; -1: either way
    };
    const Case cases[] = {
        // A text that is no UTF-8 goes over as it is held, with the file's other rows.
        {"as the store writes", false,
         "UPDATE data_table SET `2` = CAST(X'C328' AS TEXT) "
         "WHERE id = 7",
         1},
        {"every row as it is", false, "SELECT 1", 1},
        // A number held as an integer goes over as it is held, with the file's other rows.
        {"a number as an integer", false, "UPDATE data_table SET `3` = 12 WHERE id = 7", 1},
        {"every form", true, "SELECT 1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.everyForm ? QStringLiteral("Stock") : QStringLiteral("Plain");
        here =
            c.everyForm ? makeCopy(QStringLiteral("here")) : makePlainCopy(QStringLiteral("here"));
        other = dir.filePath(QStringLiteral("other/") + name + QStringLiteral(".cardexo"));
        ASSERT_TRUE(mergetest::copyBundle(here, other));
        meet();
        exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000.5 + id, `1` = "
                                   "'changed ' || id"));
        exec(other, QString::fromLatin1(c.otherEdit));
        const int before = RecordRowCopy::TestHook::pageCopies();
        const int trustedBefore = RecordRowCopy::TestHook::readsTrusted();
        EXPECT_GE(expectTheSameEveryWay(), kRecords);
        if (c.byFile >= 0) {
            EXPECT_EQ(RecordRowCopy::TestHook::pageCopies() - before, c.byFile);
            // Each side's rows were sorted as they were read: none is checked again.
            if (c.byFile > 0) {
                EXPECT_EQ(RecordRowCopy::TestHook::readsTrusted() - trustedBefore, c.byFile);
            }
        }
        for (const QString& made :
             {QStringLiteral("one_by_one"), QStringLiteral("copied"), QStringLiteral("by_rows"),
              QStringLiteral("here"), QStringLiteral("other")})
            ASSERT_TRUE(QDir(dir.filePath(made)).removeRecursively());
    }
}

// A side whose records go over whole is not read with all its values: the merged copy reads
// every value of the rows it writes one by one, and of the others what its calculations read
// and hold, and holds what a merge that read everything holds. A smart group, which matches
// values, or a side written one by one has the side read whole.
TEST_P(MergedRowCopyTest, ReadsOnlyTheValuesTheMergedCopyNeeds)
{
    struct Case {
        const char* name;
        const char* otherEdit; // besides every record changed
        bool smartGroup;
        bool rowCopy;
        int valueReads; // sides read with all their values
    };
    const Case cases[] = {
        {"every row whole", "SELECT 1", false, true, 0},
        // Texts that are no UTF-8: their rows are written one by one.
        {"rows one by one", "UPDATE data_table SET `2` = CAST(X'C328' AS TEXT) WHERE id IN (3, 7)",
         false, true, 0},
        {"a smart group", "SELECT 1", true, true, 1},
        {"no copy in SQL", "SELECT 1", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        here = makePlainCopy(QStringLiteral("here"));
        other = dir.filePath(QStringLiteral("other/Plain.cardexo"));
        ASSERT_TRUE(mergetest::copyBundle(here, other));
        meet();
        exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000.5 + id, `1` = "
                                   "'changed ' || id"));
        exec(other, QString::fromLatin1(c.otherEdit));
        if (c.smartGroup) {
            DBManager db;
            ASSERT_TRUE(db.openDB(other));
            ASSERT_TRUE(db.records().loadDbData());
            ASSERT_TRUE(db.smartGroups().createSmartGroup(
                QStringLiteral("Fives"),
                {SmartRule{1, qint64(FieldType::Main), 0, QStringLiteral("5")}}, 0, 0));
        }
        const int reads = DatabaseMerge::TestHook::valueReads();
        const auto [merged, mergedBase] = merge(c.rowCopy);
        EXPECT_EQ(DatabaseMerge::TestHook::valueReads() - reads, c.valueReads);
        // Beside a merge that reads every value itself, or that copies in SQL.
        const auto [other, otherBase] = merge(!c.rowCopy);
        EXPECT_EQ(merged, other);
        EXPECT_EQ(mergedBase, otherBase);
        // A stale result is worked out again from values never read in full.
        DBManager db;
        ASSERT_TRUE(db.openDB(
            dir.filePath(c.rowCopy ? QStringLiteral("copied") : QStringLiteral("one_by_one"))));
        ASSERT_TRUE(db.records().loadDbData());
        const FieldDefinition* total = nullptr;
        for (const FieldDefinition& field : db.structure().dbStructure())
            if (field.name == QStringLiteral("Total"))
                total = &field;
        ASSERT_NE(total, nullptr);
        const RecordPtr fifth = db.records().recordDataForID(5);
        ASSERT_NE(fifth, nullptr);
        EXPECT_EQ(fifth->value(1).toString(), QStringLiteral("changed 5"));
        EXPECT_EQ(fifth->value(total->id).toString(), QStringLiteral("18"));
        for (const QString& made : {QStringLiteral("one_by_one"), QStringLiteral("copied"),
                                    QStringLiteral("here"), QStringLiteral("other")})
            ASSERT_TRUE(QDir(dir.filePath(made)).removeRecursively());
    }
}

// The rows of a side are checked as they are read; a file written after that read is checked
// again: a row it holds under other times than were read goes over as it was read.
TEST_P(MergedRowCopyTest, ChecksAgainASideWrittenAfterItsRead)
{
    here = makePlainCopy(QStringLiteral("here"));
    other = dir.filePath(QStringLiteral("other/Plain.cardexo"));
    ASSERT_TRUE(mergetest::copyBundle(here, other));
    meet();
    exec(other, QStringLiteral("UPDATE data_table SET edit_date = 9000.5 + id, `1` = "
                               "'changed ' || id"));
    // A record only the other copy holds: the user is asked, after both copies were read.
    exec(here, QStringLiteral("DELETE FROM data_table WHERE id = 2"));
    struct Case {
        const char* name;
        const char* later; // written into the other copy while the user is asked
        const char* fifth; // what the merged copy's fifth record holds
    };
    const Case cases[] = {
        {"nothing", "SELECT 1", "changed 5"},
        {"a row under other times",
         "UPDATE data_table SET `1` = 'later', edit_date = 99999.5 "
         "WHERE id = 5",
         "changed 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target =
            dir.filePath(QStringLiteral("merged_") + QString::number(&c - cases));
        ScriptedResolver resolver;
        resolver.answer = GetParam().kept;
        const int trusted = RecordRowCopy::TestHook::readsTrusted();
        resolver.onReview = [&](MergeReview&) {
            exec(other, QString::fromLatin1(c.later));
            return true;
        };
        DatabaseMerge merge(resolver, templatePath(), true);
        merge.setBase(met);
        ASSERT_TRUE(merge.merge(here, other, target)) << merge.errorText().toStdString();
        EXPECT_EQ(resolver.reviewed, 1);
        // Only a file that still stands as it was read is taken at its read's word.
        EXPECT_EQ(RecordRowCopy::TestHook::readsTrusted() - trusted, &c == cases ? 1 : 0);
        DBManager merged;
        ASSERT_TRUE(merged.openDB(target));
        ASSERT_TRUE(merged.records().loadDbData());
        const RecordList& records = merged.records().dbData();
        const auto fifth = std::find_if(records.cbegin(), records.cend(), [](const RecordPtr& r) {
            return r->created == RecordStore::storedTime(1004);
        });
        ASSERT_NE(fifth, records.cend());
        EXPECT_EQ((*fifth)->value(1).toString(), QString::fromLatin1(c.fifth));
        EXPECT_EQ((*fifth)->modified, 9005.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Structures, MergedRowCopyTest,
    ::testing::Values(RowCopyCase{"TheSame", false, StructureChoice::KeepThisComputer},
                      // The other side's structure lacks a field: its records take it from
                      // their partners here, one by one.
                      RowCopyCase{"ThisComputersKept", true, StructureChoice::KeepThisComputer},
                      // This computer's records go over in the kept structure of the other
                      // side, whose every field they have.
                      RowCopyCase{"OtherSidesKept", true, StructureChoice::KeepOther}),
    [](const ::testing::TestParamInfo<RowCopyCase>& info) { return info.param.name; });

} // namespace

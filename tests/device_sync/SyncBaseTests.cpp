// A base taken from a copy, and base files as earlier versions of the program wrote them.
#include "SyncBase.h"

#include "DBManager.h"
#include "MergeFixture.h"
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Records written in any order of their creation times come out of the base in that order, and
// each is found by its time.
TEST(SyncBaseFromStore, RecordsInCreationOrder)
{
    QList<double> manyRuns;
    for (int i = 0; i < 40; ++i)
        manyRuns << (i * 7) % 40;
    const QList<QList<double>> cases = {
        {1, 2, 3},
        {5, 6, 7, 1, 2, 3, 10, 4, 8, 9},
        {9, 8, 7, 6, 5, 4, 3, 2, 1},
        manyRuns,
    };
    for (const QList<double>& created : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<double>(created.begin(), created.end())));
        QTemporaryDir dir;
        const QString bundle = dir.filePath(QStringLiteral("Stock.cardexo"));
        ASSERT_TRUE(mergetest::makeBundle(bundle));
        DBManager db;
        ASSERT_TRUE(db.openDB(bundle));
        for (const double time : created)
            ASSERT_GT(
                db.records().addRecordToDb(storetest::recordFor(db, {}, 1000 + time, 5000 + time)),
                0);
        ASSERT_TRUE(db.records().loadDbData());
        const SyncBase base = SyncBase::fromStore(db);
        QList<double> expected = created;
        std::sort(expected.begin(), expected.end());
        QList<double> got;
        for (const SyncBase::Record& record : base.records)
            got << record.created - 1000;
        EXPECT_EQ(got, expected);
        for (const double time : created) {
            const SyncBase::Record* record = base.record(1000 + time);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->modified, 5000 + time);
        }
    }
}

// A look-up that starts near the last record found finds what a search finds, whatever order
// the times are asked in, times held twice and times the base lacks included.
TEST(SyncBaseRecord, FoundNearTheLastAsBySearch)
{
    SyncBase base;
    for (const double time : {1.0, 2.0, 2.0, 2.0, 3.0, 5.0, 5.0, 8.0})
        base.records.append({time, base.records.size() * 10.0});
    const QList<QList<double>> asked = {
        {1, 2, 3, 5, 8},                // rising, as a merge asks
        {1, 2, 2, 2, 3, 5, 5, 8},       // each time once per record that holds it
        {8, 5, 3, 2, 1},                // falling
        {2, 5, 2, 8, 1, 1, 3},          // any order
        {0, 1, 4, 5, 9, 2, 6, 7, 8, 8}, // some not there
    };
    for (const QList<double>& times : asked) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<double>(times.begin(), times.end())));
        for (const qsizetype start : {qsizetype(0), qsizetype(3), qsizetype(7), qsizetype(20)}) {
            qsizetype near = start;
            for (const double time : times)
                EXPECT_EQ(base.record(time, near), base.record(time)) << "time " << time;
        }
    }
}

// A base of two records, two fields and a group of each kind, in the first form.
QByteArray firstForm(bool withHereIds)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(0x43584231) << 50.0 << 150.25 << qint64(2) << 100.0 << 200.0 << 101.5 << 0.0;
    out << qint64(2) << qint64(1) << QStringLiteral("Name") << qint64(0) << qint64(2)
        << QStringLiteral("Phone") << qint64(1);
    out << qint64(2);
    out << QStringLiteral("Trip") << false << 0 << QList<double>{100, 101.5} << qint64(0);
    out << QStringLiteral("Smart") << true << 1 << QList<double>{} << qint64(1) << qint64(2)
        << qint64(1) << qint64(3) << QVariant(QStringLiteral("x"));
    if (withHereIds)
        out << 300.0 << qint64(1) << qint64(7);
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return bytes;
}

TEST(SyncBaseFile, FirstFormIsStillRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Contacts.base"));
    for (const bool withHereIds : {false, true}) {
        SCOPED_TRACE(withHereIds ? "with this computer's field IDs" : "without");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(file.write(firstForm(withHereIds)), 0);
        file.close();

        const std::optional<SyncBase> base = SyncBase::read(path);
        ASSERT_TRUE(base.has_value());
        EXPECT_EQ(base->creation, 50);
        EXPECT_EQ(base->syncDate, 150.25);
        ASSERT_EQ(base->records.size(), 2);
        EXPECT_EQ(base->records.at(1).created, 101.5);
        EXPECT_EQ(base->records.at(0).modified, 200);
        ASSERT_EQ(base->fields.size(), 2);
        EXPECT_EQ(base->fields.at(1).name, QStringLiteral("Phone"));
        EXPECT_EQ(base->fields.at(1).type, 1);
        ASSERT_EQ(base->groups.size(), 2);
        EXPECT_EQ(base->groups.at(0).members, (QList<double>{100, 101.5}));
        EXPECT_EQ(base->groups.at(1).rules.value(0), (SmartRule{2, 1, 3, QStringLiteral("x")}));
        EXPECT_EQ(base->syncDateHere(), withHereIds ? 300 : 150.25);
        EXPECT_EQ(base->fieldIndexHere(7), withHereIds ? 1 : -1);
        EXPECT_EQ(base->fieldIndexHere(2), withHereIds ? -1 : 1);

        // Written again, in the form of today, it reads back the same.
        ASSERT_TRUE(base->write(path));
        const std::optional<SyncBase> again = SyncBase::read(path);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->records.at(1).created, 101.5);
        EXPECT_EQ(again->groups.at(1).rules, base->groups.at(1).rules);
        EXPECT_EQ(again->syncDateHere(), base->syncDateHere());
        EXPECT_EQ(again->fieldIndexHere(7), base->fieldIndexHere(7));
    }
    // A first-form file whose hash no longer fits is none.
    QByteArray damaged = firstForm(true);
    damaged[20] = char(damaged.at(20) ^ 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(damaged), damaged.size());
    file.close();
    EXPECT_FALSE(SyncBase::read(path).has_value());
}

} // namespace

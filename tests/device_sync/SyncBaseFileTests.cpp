// Base files as earlier versions of the program wrote them are still read: everything through
// QDataStream, the SHA-256 of it after, and this computer's field IDs at the end when known.
#include "SyncBase.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

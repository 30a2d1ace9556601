/*
 * Exercises the Settings singleton against its INI file. Registered defaults answer reads without
 * being stored, and they lose to stored values. Typed values written by the store are read back by
 * an independent QSettings on the same file. Per-key observers receive each new value, including
 * an invalid one on removal. Writes reach the file once posted events are delivered, but after
 * deferWritesUntilSync() they wait for sync(). Every test uses the same instance, so keys written
 * in one test may still be there in the next.
 */
#include "Settings.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

TEST(Settings, missingKeyAnswersDefaultButIsNotStored)
{
    Settings& s = Settings::instance();
    EXPECT_FALSE(s.value("Nothing").isValid());
    // registerDefaults only supplies answers for reads; contains() stays false because nothing was
    // written.
    s.registerDefaults({{"Protect", false}, {"Sorting", 2}});
    EXPECT_FALSE(s.contains("Sorting"));
    EXPECT_EQ(s.intValue("Sorting"), 2);
    s.setValue("Sorting", 5);
    EXPECT_TRUE(s.contains("Sorting"));
    EXPECT_EQ(s.intValue("Sorting"), 5);
    s.registerDefaults({{"Sorting", 9}}); // stored values win over later defaults
    EXPECT_EQ(s.intValue("Sorting"), 5);
    // After removal the read falls back to the most recently registered default, 9, not the first
    // one, 2.
    s.remove("Sorting");
    EXPECT_FALSE(s.contains("Sorting"));
    EXPECT_EQ(s.intValue("Sorting"), 9);
}

TEST(Settings, typedValuesSurviveTheFile)
{
    Settings& s = Settings::instance();
    const QByteArray digest = QByteArray::fromHex("00ff10203040506070809000aabbccddeeff0102");
    const QVariantList windows{
        QVariantMap{{"n", "Contacts.cardexo"}, {"f", "{{0, 54}, {800, 600}}"}, {"s", 1}}};
    // Binary data, a list of maps, a bool and a double are each expected back with their own type
    // from the file.
    s.setValue("ProtectPasswd", digest);
    s.setValue("DBsWindowInfo", windows);
    s.setValue("Protect", true);
    s.setValue("Price", 2.5);
    // The file must be written before the second QSettings opens it, or that reader could see
    // older contents.
    ASSERT_TRUE(s.sync());
    EXPECT_TRUE(s.fileName().startsWith(testsupport::homeFolder()));

    // A second reader of the same file sees what was written.
    QSettings other(s.fileName(), QSettings::IniFormat);
    EXPECT_EQ(other.value("ProtectPasswd").toByteArray(), digest);
    EXPECT_EQ(other.value("DBsWindowInfo").toList(), windows);
    EXPECT_TRUE(other.value("Protect").toBool());
    EXPECT_DOUBLE_EQ(other.value("Price").toDouble(), 2.5);
    EXPECT_EQ(s.dataValue("ProtectPasswd"), digest);
    EXPECT_TRUE(s.boolValue("Protect"));
}

TEST(Settings, observersHearOnlyTheirKey)
{
    Settings& s = Settings::instance();
    QObject context;
    QVariantList heard;
    // The write to Other must not reach this callback; only the two changes to Backup are
    // recorded.
    s.observe("Backup", &context, [&](const QVariant& v) { heard.append(v); });
    s.setValue("Other", 1);
    s.setValue("Backup", true);
    s.remove("Backup");
    // Two entries: the set to true, then the removal.
    ASSERT_EQ(heard.size(), 2);
    EXPECT_TRUE(heard[0].toBool());
    EXPECT_FALSE(heard[1].isValid()); // no default registered
}

TEST(Settings, deferredChangesWaitForTheNextSync)
{
    Settings& s = Settings::instance();
    // The file itself: another QSettings of this process would share the store's changes.
    const auto onDisk = [&s] {
        QFile file(s.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Returns -1 when the file cannot be opened and 0 when it has no Sorting line, so neither
        // case matches a value the test writes.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Sorting="))
                return line.mid(8).trimmed().toInt();
        }
        return 0;
    };
    // The store writes a change on its own at the next turn of the event loop.
    s.setValue("Sorting", 3);
    // Delivering posted events runs the store's queued write, so the file holds 3 with no explicit
    // sync.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(onDisk(), 3);

    s.deferWritesUntilSync();
    s.setValue("Sorting", 4);
    QCoreApplication::sendPostedEvents();
    // Posted and other pending events both run, yet the file keeps 3 while reads already answer 4.
    QCoreApplication::processEvents();
    EXPECT_EQ(onDisk(), 3);
    EXPECT_EQ(s.intValue("Sorting"), 4);
    // sync writes the held-back 4 and ends the deferral, as the last step shows.
    ASSERT_TRUE(s.sync());
    EXPECT_EQ(onDisk(), 4);

    // Written on their own again after that sync.
    s.setValue("Sorting", 5);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(onDisk(), 5);
}

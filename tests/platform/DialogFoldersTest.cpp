#include "DialogFolders.h"

#include "Settings.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using DialogFolders::Kind;

TEST(DialogFolders, aDialogOpensInHomeThenWhereItsKindWasLastUsed)
{
    EXPECT_EQ(DialogFolders::startFolder(Kind::Import), QDir::homePath());
    EXPECT_NE(DialogFolders::startFolder(Kind::Import), QDir::currentPath());

    QTemporaryDir dir(QDir::home().filePath("XXXXXX"));
    const QString inbox = QDir(dir.path()).filePath("Inbox");
    ASSERT_TRUE(QDir().mkpath(inbox + "/Books.cardexo"));
    DialogFolders::remember(Kind::Import, inbox + "/Books.cardexo"); // a bundle is a folder
    EXPECT_EQ(DialogFolders::startFolder(Kind::Import), inbox);
    // Each kind keeps its own folder.
    EXPECT_EQ(DialogFolders::startFolder(Kind::Picture), QDir::homePath());
    DialogFolders::remember(Kind::Picture, dir.path() + "/face.png");
    EXPECT_EQ(DialogFolders::startFolder(Kind::Picture), dir.path());
    EXPECT_EQ(DialogFolders::startFolder(Kind::Import), inbox);
    EXPECT_EQ(DialogFolders::startFolder(Kind::Export), QDir::homePath());

    // The folders are kept in the settings file, for the next run.
    Settings::instance().sync();
    EXPECT_EQ(Settings::instance().stringValue(SettingsKey::LastImportFolder), inbox);
    EXPECT_EQ(Settings::instance().stringValue(SettingsKey::LastPictureFolder), dir.path());

    // A folder that went away since is not offered.
    ASSERT_TRUE(QDir(inbox).removeRecursively());
    EXPECT_EQ(DialogFolders::startFolder(Kind::Import), QDir::homePath());
}

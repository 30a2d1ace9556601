// The main paths of the FTP session against a second real server, Debian's vsftpd.
#include "FtpSession.h"
#include "QtPrinters.h"
#include "RecordingSession.h"
#include "VsftpdServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kAnonymous = QStringLiteral("anonymous");

// Skips every test when vsftpd cannot be run, and fails at once when the server does not start,
// printing its reason.
class VsftpdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VsftpdServer::installed())
            GTEST_SKIP() << "vsftpd is not installed";
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        client.setTimeouts({2000, 2000});
    }

    VsftpdServer server;
    QTemporaryDir local;
    RecordingSession client;
    // Names the same object as client, so the tests read the session's recorded events through it.
    RecordingSession& delegate = client;
};

TEST_F(VsftpdTest, logsInOnlyAsTheUserTheServerKnows)
{
    // An unknown user is refused and leaves the session disconnected; the same session then logs
    // in as anonymous.
    client.connectTo(kLoopback, server.port(), QStringLiteral("Mac"), QStringLiteral("x"));
    EXPECT_EQ(delegate.next(), "connectRefused");
    EXPECT_FALSE(client.connected());
    client.connectTo(kLoopback, server.port(), kAnonymous, QStringLiteral("Pw4Sync9x"));
    EXPECT_EQ(delegate.next(), "connected");
    EXPECT_TRUE(client.supportsTemplates());
    client.disconnect();
    EXPECT_EQ(delegate.next(), "disconnected");
    EXPECT_FALSE(client.connected());
}

TEST_F(VsftpdTest, buildsListsAndTearsDownABundle)
{
    client.connectTo(kLoopback, server.port(), kAnonymous, QStringLiteral("Pw4Sync9x"));
    ASSERT_EQ(delegate.next(), "connected");
    client.getPwd();
    ASSERT_EQ(delegate.next(), "pwd");
    ASSERT_TRUE(delegate.folder);
    // The folder PWD reports; it is compared in canonical form, since either path may pass through
    // a symbolic link.
    const QString base = *delegate.folder;
    EXPECT_EQ(QFileInfo(base).canonicalFilePath(), QFileInfo(server.root()).canonicalFilePath());

    const QString temp = base + QStringLiteral("/Recipes.cardexo_temp");
    // The temporary bundle folder is made before its images folder: this server makes no missing
    // parents, so the order matters.
    client.makeDirectoryName(QStringLiteral("Recipes.cardexo_temp"), base);
    EXPECT_EQ(delegate.next(), "dirMade 1");
    client.makeDirectoryName(QStringLiteral("images"), temp);
    EXPECT_EQ(delegate.next(), "dirMade 1");

    // 1 MiB and 3 bytes of a non-repeating-looking pattern: i * 7 kept to a char, so i = 40 gives
    // 280, stored as 24.
    QByteArray database(1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < database.size(); ++i)
        database[i] = char(i * 7);
    QFile file(local.filePath("database.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(database);
    file.close();
    client.uploadLocalFilePath(local.filePath("database.db"), temp + "/database.db");
    EXPECT_EQ(delegate.next(), "fileSent 1");
    client.uploadLocalFilePath(local.filePath("database.db"), temp + "/images/1");
    EXPECT_EQ(delegate.next(), "fileSent 1");

    const QString bundle = base + QStringLiteral("/Recipes.cardexo");
    // The temporary folder is renamed under its final name once every file is in it.
    client.renameDirectory(temp, bundle);
    EXPECT_EQ(delegate.next(), "dirRenamed 1");

    client.listDir(bundle);
    EXPECT_EQ(delegate.next(), "list");
    ASSERT_TRUE(delegate.listing);
    // This server sends no "total" line: its first line is an entry and is kept.
    EXPECT_EQ(delegate.listing->count('\n'), 2);
    // parseList keeps the first line as an entry, giving two entries in the server's order.
    auto entries = FtpSession::parseList(delegate.listing);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ(entries->at(0).name, "database.db");
    EXPECT_EQ(entries->at(0).type, RemoteDirEntry::RegularFile);
    EXPECT_EQ(entries->at(1).name, "images");
    EXPECT_EQ(entries->at(1).type, RemoteDirEntry::Folder);

    client.downloadRemoteFilePath(bundle + "/database.db", local.filePath("back.db"));
    EXPECT_EQ(delegate.next(), "fileGot 1");
    QFile back(local.filePath("back.db"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The downloaded file must match the uploaded bytes exactly.
    EXPECT_EQ(back.readAll(), database);

    client.removeFile(bundle + "/images/1");
    EXPECT_EQ(delegate.next(), "fileRemoved 1");
    // The images folder is empty only after its one file is removed; this server removes nothing
    // else.
    client.removeDirectory(bundle + "/images");
    EXPECT_EQ(delegate.next(), "dirRemoved 1");
    client.removeDirectory(base + "/absent");
    // A missing folder reports failure as 0 rather than an error.
    EXPECT_EQ(delegate.next(), "dirRemoved 0");
    client.disconnect();
    EXPECT_EQ(delegate.next(), "disconnected");
}

} // namespace

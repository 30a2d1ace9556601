// Listings of one tree through three real servers: the companion-like test server, vsftpd and
// proftpd. Each lists the same folders in its own way (with or without a "total" header,
// different columns), and every entry must come through with its name and type.
#include "DeviceTree.h"
#include "FtpSession.h"
#include "FtpTestServer.h"
#include "ProftpdServer.h"
#include "QtPrinters.h"
#include "RecordingSession.h"
#include "VsftpdServer.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ListingPeer {
    const char* name;
    std::function<bool()> installed;
    std::function<std::unique_ptr<FtpPeer>()> make;
    bool strict; // MKD makes no missing parents, RMD removes only empty folders
};

// gtest calls this to print a parameter in failure messages, so only the peer's name appears.
void PrintTo(const ListingPeer& kind, std::ostream* os)
{
    *os << kind.name;
}

// The companion-like server always runs; vsftpd and proftpd run only where installed() finds them.
const ListingPeer kListingPeers[] = {
    {"companionLike", [] { return true; }, [] { return std::make_unique<FtpTestServer>(); }, false},
    {"vsftpd", &VsftpdServer::installed, [] { return std::make_unique<VsftpdServer>(); }, true},
    {"proftpd", &ProftpdServer::installed, [] { return std::make_unique<ProftpdServer>(); }, true},
};

// The folders of the tree, relative to the login folder.
const QStringList kFolders = {QString(),
                              QStringLiteral("Books.cardexo"),
                              QStringLiteral("Books.cardexo/images"),
                              QStringLiteral("Templates"),
                              QStringLiteral("My Folder [1]"),
                              QStringLiteral("Zoë Über.cardexo"),
                              QStringLiteral("-dash"),
                              QStringLiteral("many")};

// An empty name returns the folder itself, so the first entry of kFolders lists the login folder.
// A trailing slash avoids doubling, e.g. "/" with "Templates" gives "/Templates", while "/home/u"
// with "a" gives "/home/u/a".
QString join(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// "name/" for a folder, "name" for a file, sorted.
QStringList describe(const QList<RemoteDirEntry>& entries)
{
    // The "/" suffix keeps a folder and a file of the same name apart. Sorting makes the server's
    // listing order irrelevant.
    QStringList names;
    for (const RemoteDirEntry& entry : entries)
        names << entry.name +
                     (entry.type == RemoteDirEntry::Folder ? QStringLiteral("/") : QString());
    names.sort();
    return names;
}

// Uses the same "name/" form as describe, including hidden entries, so a server listing and the
// real folder compare directly.
QStringList describeLocal(const QString& folder)
{
    QStringList names;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : infos)
        names << info.fileName() + (info.isDir() ? QStringLiteral("/") : QString());
    names.sort();
    return names;
}

class ListingTest : public ::testing::TestWithParam<ListingPeer> {
protected:
    // The PWD answer becomes base, since each server reports its own login folder and all remote
    // paths are built from it.
    void SetUp() override
    {
        if (!GetParam().installed())
            GTEST_SKIP() << GetParam().name << " is not installed";
        peer = GetParam().make();
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
        client.setTimeouts({2000, 2000});
        client.connectTo(QStringLiteral("127.0.0.1"), peer->port(), peer->user(), peer->password());
        ASSERT_EQ(delegate.next(), "connected");
        client.getPwd();
        ASSERT_EQ(delegate.next(), "pwd");
        ASSERT_TRUE(delegate.folder);
        base = *delegate.folder;
    }

    void layOutTree()
    {
        // Names with spaces, brackets, accents and leading dashes, plus 400 zero-padded entries
        // from "entry 000.cardexo" to "entry 399.cardexo" under "many".
        const QString root = peer->root();
        ASSERT_TRUE(DeviceTree::makeDeviceLayout(root));
        const QByteArray x = "x";
        for (const char* file : {"a b.txt", "My Folder [1]/x y", "My Folder [1]/[z]",
                                 "My Folder [1]/inner/1", "Zoë Über.cardexo/database.db",
                                 "Zoë Über.cardexo/été.jpg", "-dash/-file", "-dash/-l"})
            ASSERT_TRUE(DeviceTree::writeFile(join(root, QString::fromUtf8(file)), x));
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(DeviceTree::writeFile(
                join(root, QStringLiteral("many/entry %1.cardexo").arg(i, 3, 10, QChar('0'))), x));
    }

    std::unique_ptr<FtpPeer> peer;
    RecordingSession client;
    // Another name for client: the recorded results are read through it with next().
    RecordingSession& delegate = client;
    QString base;
};

TEST_P(ListingTest, everyEntryOfEveryFolderComesThroughWithItsNameAndType)
{
    layOutTree();
    for (const QString& folder : kFolders) {
        client.listDir(join(base, folder));
        ASSERT_EQ(delegate.next(), "list") << folder.toStdString();
        const auto entries = FtpSession::parseList(delegate.listing);
        ASSERT_TRUE(entries) << folder.toStdString();
        EXPECT_EQ(describe(*entries), describeLocal(join(peer->root(), folder)))
            << folder.toStdString();
    }
    // Confirms the local side really holds 400 entries, so the equal comparison above covered all
    // of them.
    EXPECT_EQ(describeLocal(join(peer->root(), QStringLiteral("many"))).size(), 400);
}

// A missing folder and a path naming a file both give "list none".
TEST_P(ListingTest, aFolderThatCannotBeEnteredGivesNoListing)
{
    client.listDir(join(base, QStringLiteral("absent")));
    EXPECT_EQ(delegate.next(), "list none");
    ASSERT_TRUE(DeviceTree::writeFile(join(peer->root(), QStringLiteral("file")), "x"));
    client.listDir(join(base, QStringLiteral("file")));
    EXPECT_EQ(delegate.next(), "list none");
}

TEST_P(ListingTest, strictServersMakeNoParentsAndRemoveOnlyEmptyFolders)
{
    if (!GetParam().strict)
        GTEST_SKIP() << "the companion makes parents and removes whole folders";
    // A strict server refuses to make "child" under the missing "missing" folder. It also refuses
    // to remove "full" while it holds a file, and the folder stays on disk.
    client.makeDirectoryName(QStringLiteral("child"), join(base, QStringLiteral("missing")));
    EXPECT_EQ(delegate.next(), "dirMade 0");
    ASSERT_TRUE(DeviceTree::writeFile(join(peer->root(), QStringLiteral("full/database.db")), "x"));
    client.removeDirectory(join(base, QStringLiteral("full")));
    EXPECT_EQ(delegate.next(), "dirRemoved 0");
    EXPECT_TRUE(QDir(join(peer->root(), QStringLiteral("full"))).exists());
}

// Each instance is named after its peer, e.g. ending in "/vsftpd".
INSTANTIATE_TEST_SUITE_P(Servers, ListingTest, ::testing::ValuesIn(kListingPeers),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

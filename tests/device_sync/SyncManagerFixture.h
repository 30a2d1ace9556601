#pragma once

// The fixture of the sync manager's run tests: the data folders, a manager with a recording
// view, and the real FTP servers a run is tried against.
#include "DeviceTree.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "ProftpdServer.h"
#include "RecordingSyncView.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncManager.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace syncmanagertest {


const QString kLocalhost = QStringLiteral("127.0.0.1");

// Every file below `folder` with its bytes, by relative path.
inline QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), DeviceTree::readFile(path));
    }
    return files;
}

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

inline void makeDataFolders()
{
    for (const QString& folder : {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
                                  FolderPaths::macBackupsPath(), FolderPaths::iPhoneBackupsPath()})
        QDir().mkpath(folder);
}

class SyncManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeDataFolders();
        Settings::instance().setValue(SettingsKey::TemplateBackup, 1);
        manager = std::make_unique<SyncManager>(&view);
        manager->setFtpTimeouts({2000, 2000});
        QObject::connect(manager.get(), &SyncManager::ended, [this](bool reload) {
            ++endings;
            reloaded = reload;
        });
    }

    bool waitForEnd(int timeoutMs = 15000)
    {
        return testsupport::waitUntil([this] { return endings > 0; }, timeoutMs);
    }

    void startPeer(std::unique_ptr<FtpPeer> made, bool layout = true)
    {
        peer = std::move(made);
        if (layout) {
            ASSERT_TRUE(DeviceTree::makeDeviceLayout(peer->root()));
        }
        ASSERT_TRUE(peer->start()) << peer->errorText().toStdString();
        Settings::instance().setValue(SettingsKey::SyncPassword, peer->password());
    }

    // The one backup folder of `folder`, which must hold exactly one.
    QString onlyBackup(const QString& folder)
    {
        const QStringList names = entriesOf(folder);
        EXPECT_EQ(names.size(), 1) << names.join(", ").toStdString();
        return names.isEmpty() ? QString() : folder + "/" + names.first();
    }

    void expectCleanEnd()
    {
        EXPECT_EQ(endings, 1);
        EXPECT_EQ(view.sheetsEnded, 1);
        EXPECT_FALSE(manager->isActive());
        EXPECT_TRUE(manager->gateAvailable());
    }

    RecordingSyncView view;
    std::unique_ptr<SyncManager> manager;
    std::unique_ptr<FtpPeer> peer;
    int endings = 0;
    bool reloaded = false;
};

struct PeerKind {
    const char* name;
    std::function<bool()> installed;
    std::function<std::unique_ptr<FtpPeer>()> make;
};

inline void PrintTo(const PeerKind& kind, std::ostream* os)
{
    *os << kind.name;
}

inline const PeerKind kPeers[] = {
    {"companionLike", [] { return true; }, [] { return std::make_unique<FtpTestServer>(); }},
    {"proftpd", &ProftpdServer::installed,
     [] { return std::make_unique<ProftpdServer>(SyncManager::ftpUser()); }},
};


} // namespace syncmanagertest

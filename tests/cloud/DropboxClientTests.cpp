/*
 * Tests the Dropbox client against the local fake server. Linking is checked through the loopback
 * redirect with PKCE, a forged state is refused, and a token store that cannot save leaves a
 * session-only link. Other tests cover a chunked upload and its download, FileRange windows,
 * failed downloads and folder conflicts. They also cover the preferences pane linking and
 * unlinking, and every request failing at once when the network module is absent.
 */
#include "CloudTestSupport.h"

#include "DropboxAccountLinker.h"
#include "DropboxAuthorisation.h"
#include "DropboxTokenStore.h"
#include "FileRange.h"
#include "NetworkAccess.h"
#include "PreferencesWindow.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

// --- Linking --------------------------------------------------------------------------------

class DropboxLinking : public DropboxTest {
protected:
    void SetUp() override
    {
        DropboxTest::SetUp();
        // The base fixture leaves the client linked; each linking test starts unlinked.
        client_->unlink();
        ASSERT_FALSE(client_->isLinked());
        // The browser: follows the authorisation page's redirect to the loopback listener.
        DropboxAuthorisation::setBrowser([this](const QUrl& url) {
            // Kept so tests can inspect the query the authorisation page was opened with.
            opened_ = url;
            // A real GET through the test's own manager follows the fake page's redirect to the
            // program's loopback listener.
            QNetworkReply* reply = browser_.get(QNetworkRequest(url));
            // Using the reply as context ties the connection to its life; page_ receives the final
            // page the listener serves.
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                page_ = reply->readAll();
                reply->deleteLater();
            });
            return true;
        });
    }
    void TearDown() override
    {
        // Swapped for a refusing browser because the SetUp one captures this and would outlive the
        // fixture.
        DropboxAuthorisation::setBrowser([](const QUrl&) { return false; });
        DropboxTest::TearDown();
    }

    QNetworkAccessManager browser_;
    QUrl opened_;
    QByteArray page_;
};

TEST_F(DropboxLinking, theLoopbackRedirectWithPkceLinksAndKeepsTheTokenInTheSecretStore)
{
    DropboxAuthorisation authorisation(client_);
    bool linked = false;
    bool ended = false;
    // The comma operator runs both assignments.
    QObject::connect(&authorisation, &DropboxAuthorisation::finished,
                     [&](bool ok, const QString&) { linked = ok, ended = true; });
    ASSERT_TRUE(authorisation.start());
    EXPECT_TRUE(opened_.query().contains("code_challenge_method=S256"));
    EXPECT_TRUE(opened_.query().contains("redirect_uri=http://127.0.0.1:"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));
    EXPECT_TRUE(linked);
    EXPECT_TRUE(client_->isLinked());
    EXPECT_FALSE(store_->token().isEmpty());
    // The listener's page arrives asynchronously after the finished signal, so it is awaited
    // separately.
    EXPECT_TRUE(testsupport::waitUntil([&] { return page_.contains("You can close this page"); }));

    // The token reaches neither the settings nor the address the browser saw.
    Settings::instance().sync();
    // Settings were synced just above, so the file on disk holds everything written so far.
    QFile settings(Settings::instance().fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(store_->token().toUtf8()));
    EXPECT_FALSE(opened_.toString().contains(store_->token()));

    DropboxController gateway;
    QString email;
    gateway.userInfoWithCompletionHandler([&](const DropboxAccount& a) { email = a.email; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !email.isEmpty(); }));
    EXPECT_EQ(email, "user@example.org");
    EXPECT_EQ(gateway.userName(), "Test User");

    bool unlinked = false;
    // Unlinking is asynchronous; the token is only checked after the callback ran.
    client_->unlink([&] { unlinked = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return unlinked; }));
    EXPECT_FALSE(client_->isLinked());
    EXPECT_TRUE(store_->token().isEmpty());
}

TEST_F(DropboxLinking, aRedirectWithAnotherStateIsRefused)
{
    DropboxAuthorisation::setBrowser([this](const QUrl& url) {
        // Skips the authorisation page: takes the listener's port from redirect_uri and calls it
        // directly with a state the authorisation never issued.
        const int port = QUrl(QUrlQuery(url).queryItemValue("redirect_uri")).port();
        QNetworkReply* reply = browser_.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/?code=abc&state=forged").arg(port))));
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return true;
    });
    DropboxAuthorisation authorisation(client_);
    // An optional so "not finished yet" differs from "finished with failure".
    std::optional<bool> linked;
    QObject::connect(&authorisation, &DropboxAuthorisation::finished,
                     [&](bool ok, const QString&) { linked = ok; });
    ASSERT_TRUE(authorisation.start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return linked.has_value(); }));
    EXPECT_FALSE(*linked);
    EXPECT_FALSE(client_->isLinked());
}

TEST_F(DropboxLinking, withoutASecretStoreTheLinkLastsForTheSessionOnly)
{
    // The store refuses to persist, so the link still succeeds but is kept in memory, and the
    // finished message explains that.
    store_->setFailSaves(true);
    DropboxAuthorisation authorisation(client_);
    QString message;
    bool linked = false;
    QObject::connect(&authorisation, &DropboxAuthorisation::finished,
                     [&](bool ok, const QString& text) { linked = ok, message = text; });
    ASSERT_TRUE(authorisation.start());
    ASSERT_TRUE(testsupport::waitUntil([&] { return linked; }));
    EXPECT_TRUE(client_->linkIsSessionOnly());
    EXPECT_FALSE(message.isEmpty());
}

// --- Transfers ------------------------------------------------------------------------------

class DropboxTransfers : public DropboxTest {};

TEST_F(DropboxTransfers, aLargeFileGoesUpInASessionAndComesBackIdentical)
{
    // Lowered limits, so the 300 KiB file below exceeds both values.
    client_->setUploadChunking(100 * 1024, 64 * 1024);
    QTemporaryDir folder;
    QByteArray data;
    for (int i = 0; i < 300 * 1024; ++i)
        data.append(char(i * 7 % 251));
    QFile file(folder.filePath("big.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    std::optional<DropboxResult> up;
    QObject::connect(client_->upload(file.fileName(), "/Big/big.bin"), &DropboxRequest::finished,
                     [&](const DropboxResult& r) { up = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return up.has_value(); }));
    ASSERT_TRUE(up->ok) << up->describe().toStdString();
    EXPECT_EQ(contents(remote("/Big/big.bin")), data);

    std::optional<DropboxResult> down;
    // Letter case differs from the upload path "/Big/big.bin", so this also shows the lookup
    // ignores case.
    QObject::connect(client_->download("/big/BIG.bin", folder.filePath("back.bin")),
                     &DropboxRequest::finished, [&](const DropboxResult& r) { down = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return down.has_value(); }));
    ASSERT_TRUE(down->ok);
    EXPECT_EQ(contents(folder.filePath("back.bin")), data);
}

TEST(FileRange, readsOnlyItsWindowAndRefusesOneBeyondTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("data.bin");
    ASSERT_TRUE(writeTestFile(path, "0123456789"));

    // A window from offset 3, length 4, over "0123456789" is "3456": read(2) gives "34", and the
    // rest is "56".
    FileRange middle(path, 3, 4);
    ASSERT_TRUE(middle.open(QIODevice::ReadOnly));
    EXPECT_EQ(middle.size(), 4);
    EXPECT_EQ(middle.read(2), QByteArray("34"));
    EXPECT_EQ(middle.readAll(), QByteArray("56"));
    // Seek positions are relative to the window: position 1 gives "456".
    ASSERT_TRUE(middle.seek(1)); // the network layer rewinds a body to send it again
    EXPECT_EQ(middle.readAll(), QByteArray("456"));

    // Bytes 8 to 11 are asked for but the file ends after byte 9, so opening fails and sets an
    // error string.
    FileRange beyond(path, 8, 4);
    EXPECT_FALSE(beyond.open(QIODevice::ReadOnly));
    EXPECT_FALSE(beyond.errorString().isEmpty());
    FileRange missing(folder.filePath("missing.bin"), 0, 1);
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
}

TEST_F(DropboxTransfers, aFailedDownloadKeepsTheLocalFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("keep.txt");
    ASSERT_TRUE(writeTestFile(path, "old"));
    std::optional<DropboxResult> result;
    QObject::connect(client_->download("/missing.txt", path), &DropboxRequest::finished,
                     [&](const DropboxResult& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    // The fake server answers a missing path with 409, which notFound() recognises; the "old"
    // contents must survive.
    EXPECT_EQ(result->httpStatus, 409);
    EXPECT_TRUE(result->notFound());
    EXPECT_EQ(contents(path), QByteArray("old"));
}

TEST_F(DropboxTransfers, creatingAnExistingFolderReportsAPathConflict)
{
    // Made directly in the server's folder with capital C, then requested in lower case, so the
    // conflict is found regardless of case.
    QDir().mkpath(remote("/Cardexo"));
    std::optional<DropboxResult> result;
    QObject::connect(client_->createFolder("/cardexo"), &DropboxRequest::finished,
                     [&](const DropboxResult& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(result->pathConflict());
}

// The preferences' Dropbox pane with our client behind it.
TEST_F(DropboxLinking, thePreferencesPaneLinksShowsTheAccountAndUnlinks)
{
    // The pane needs an app key; it is removed at the end because Settings persist across tests.
    Settings::instance().setValue(SettingsKey::DropboxAppKey, serverOptions().appKey);
    DropboxAccountLinker linker([this] { return client_; });
    // A static hook through which the pane finds the linker; it is reset to nullptr at the end so
    // no later window reaches this local.
    PreferencesWindow::setDropboxAccountLink([&linker] { return &linker; });
    {
        // The first window is destroyed at the end of this block, before the second is built.
        PreferencesWindow window;
        window.showDropboxSelectTool();
        ASSERT_TRUE(window.linkUnlinkDropbox()->isEnabled());
        EXPECT_EQ(window.linkUnlinkDropbox()->text(), "Link Account");
        window.linkUnlinkDropbox()->click();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return window.linkUnlinkDropbox()->text() == "Unlink Account"; }));
        EXPECT_TRUE(client_->isLinked());
        EXPECT_FALSE(store_->token().isEmpty());
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return window.userAccount()->text() == "user@example.org"; }));
        // Empty because the token was saved; compare the session-only test, where this label
        // carries a warning.
        EXPECT_TRUE(window.dropboxStatus()->text().isEmpty());
    }
    // A new window shows the stored link, and its button undoes it.
    PreferencesWindow window;
    // Read at construction from the stored link, so no wait is needed, unlike the account name.
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), "Unlink Account");
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return window.userAccount()->text() == "user@example.org"; }));
    window.linkUnlinkDropbox()->click();
    // The button text changes at once, while the token is cleared asynchronously and so is
    // awaited.
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), "Link Account");
    EXPECT_TRUE(window.userAccount()->text().isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return store_->token().isEmpty(); }));
    EXPECT_FALSE(client_->isLinked());
    PreferencesWindow::setDropboxAccountLink(nullptr);
    Settings::instance().remove(SettingsKey::DropboxAppKey);
}

TEST_F(DropboxLinking, aSessionOnlyLinkIsSaidInThePane)
{
    Settings::instance().setValue(SettingsKey::DropboxAppKey, serverOptions().appKey);
    // Saving fails, so the pane must say the link lasts only for this session.
    store_->setFailSaves(true);
    DropboxAccountLinker linker([this] { return client_; });
    PreferencesWindow::setDropboxAccountLink([&linker] { return &linker; });
    PreferencesWindow window;
    window.linkUnlinkDropbox()->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window.linkUnlinkDropbox()->text() == "Unlink Account"; }));
    EXPECT_TRUE(window.dropboxStatus()->text().contains("until Cardexo quits"));
    PreferencesWindow::setDropboxAccountLink(nullptr);
    Settings::instance().remove(SettingsKey::DropboxAppKey);
}

// Without the network module beside the program, each kind of request ends at once as failed,
// saying that a part of the program is missing; nothing waits and nothing crashes.
TEST_F(DropboxTransfers, withoutTheNetworkModuleEachRequestFailsSayingWhy)
{
    // Kept so the built-in module can be put back at the end; later tests need networking.
    const Network::Module* inside = Network::module();
    Network::provideBuiltIn(nullptr);
    // A separate client with its own memory store, not the fixture's one wired to the fake server.
    DropboxClient client(std::make_unique<MemoryTokenStore>());
    client.setupWithAppKey(QStringLiteral("key"));
    // Gives the client tokens so requests are not refused for want of a link and reach the network
    // layer.
    client.setLink(QStringLiteral("refresh"), QStringLiteral("access"), 14400);
    QTemporaryDir folder;
    const QString file = folder.filePath("file.txt");
    ASSERT_TRUE(writeTestFile(file, "kept"));
    // One factory for each request kind (list, download, upload), each checked in turn below.
    const std::vector<std::function<DropboxRequest*()>> requests{
        [&] { return client.listFolder(QString()); },
        [&] { return client.download(QStringLiteral("/file.txt"), file); },
        [&] { return client.upload(file, QStringLiteral("/file.txt")); }};
    for (const auto& make : requests) {
        std::optional<DropboxResult> result;
        QObject::connect(make(), &DropboxRequest::finished,
                         [&](const DropboxResult& r) { result = r; });
        // Each must finish with a failure on its own rather than hang.
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->ok);
        EXPECT_TRUE(result->networkError.contains(QLatin1String("cardexo-network.so")))
            << result->networkError.toStdString();
    }
    // The failed download must leave the existing local file as it was.
    EXPECT_EQ(contents(file), QByteArray("kept"));
    Network::provideBuiltIn(inside);
}

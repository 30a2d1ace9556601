/*
 * Checks DropboxStartup::run against a scripted client: it sets up the client with the app key
 * from the settings, and it may first migrate old tokens through an asynchronous completion.
 * ScriptedClient records each call and keeps the completion, so a test can deliver any migration
 * outcome afterwards. A message handler installed per test copies logged lines into g_log, which
 * lets the tests check what was logged and that token values are masked. The fixture resets the
 * shared settings before and after each test.
 */
#include "DropboxStartup.h"

#include "Settings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Every message logged during a test. It is global because a Qt message handler is a plain
// function.
QStringList g_log;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log.append(message);
}

// The client's start-up side, as the cloud storage will provide it.
class ScriptedClient : public DropboxApiClient {
public:
    // What checkAndPerformV1TokenMigration returns. False means no migration was started, so no
    // completion will come.
    bool migrationRuns = true;
    QStringList calls;
    std::function<void(const MigrationOutcome&)> completion;

    void setupWithAppKeyDesktop(const QString& appKey) override
    {
        calls << QStringLiteral("setup:") + appKey;
    }
    bool checkAndPerformV1TokenMigration(const std::function<void(const MigrationOutcome&)>& done,
                                         const QString& appKey, const QString& appSecret) override
    {
        calls << QStringLiteral("migrate:%1:%2").arg(appKey, appSecret);
        // The completion is kept rather than called, so the test decides when the migration ends
        // and with which outcome.
        completion = done;
        return migrationRuns;
    }
};

struct DropboxFixture : ::testing::Test {
    QtMessageHandler previous = nullptr;
    void SetUp() override
    {
        // The tests of one run share the settings: each starts unmigrated.
        Settings::instance().remove(QStringLiteral("DropboxMigrated"));
        Settings::instance().setValue(QStringLiteral("DropboxAppKey"), QStringLiteral("key123"));
        Settings::instance().setValue(QStringLiteral("DropboxAppSecret"),
                                      QStringLiteral("secret456"));
        g_log.clear();
        // The previous handler is kept so TearDown can restore it.
        previous = qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        for (const char* key : {"DropboxMigrated", "DropboxAppKey", "DropboxAppSecret"})
            Settings::instance().remove(QString::fromLatin1(key));
    }
};

} // namespace

TEST_F(DropboxFixture, migratedClientIsSetUpWithTheKeyFromTheSettings)
{
    // A client already marked migrated is only set up. The absence of a "migrate" call shows no
    // migration was attempted.
    Settings::instance().setValue(QStringLiteral("DropboxMigrated"), true);
    ScriptedClient client;
    DropboxStartup::run(client);
    EXPECT_EQ(client.calls, QStringList{QStringLiteral("setup:key123")});
}

TEST_F(DropboxFixture, noMigrationNeededSetsUpAndMarksMigrated)
{
    ScriptedClient client;
    client.migrationRuns = false;
    DropboxStartup::run(client);
    // When no migration is needed, setup follows at once and the settings are marked migrated
    // without a completion.
    EXPECT_EQ(client.calls, (QStringList{QStringLiteral("migrate:key123:secret456"),
                                         QStringLiteral("setup:key123")}));
    EXPECT_TRUE(Settings::instance().boolValue(QStringLiteral("DropboxMigrated")));
}

TEST_F(DropboxFixture, migrationOutcomesDecideTheSetUp)
{
    struct Case {
        DropboxApiClient::MigrationOutcome outcome;
        const char* logLine;
        bool setUp;
    };
    // Invalid keys and a requested retry each leave the client not set up and unmarked. A default
    // outcome counts as success.
    DropboxApiClient::MigrationOutcome invalid;
    invalid.invalidAppKeyOrSecret = true;
    DropboxApiClient::MigrationOutcome retry;
    retry.shouldRetry = true;
    const Case cases[] = {
        {invalid, "Dropbox migration keys invalid", false},
        {retry, "Dropbox migration to be retried", false},
        {DropboxApiClient::MigrationOutcome{}, nullptr, true},
    };
    for (const Case& c : cases) {
        // Each case starts unmigrated with an empty log, because cases share the settings.
        Settings::instance().remove(QStringLiteral("DropboxMigrated"));
        g_log.clear();
        ScriptedClient client;
        DropboxStartup::run(client);
        ASSERT_TRUE(client.completion);
        // Nothing is set up until the completion runs, so setup and marking depend only on the
        // outcome given here.
        client.completion(c.outcome);
        EXPECT_EQ(client.calls.contains(QStringLiteral("setup:key123")), c.setUp);
        EXPECT_EQ(Settings::instance().boolValue(QStringLiteral("DropboxMigrated")), c.setUp);
        if (c.logLine) {
            EXPECT_TRUE(g_log.contains(QString::fromLatin1(c.logLine)));
        }
    }
}

TEST_F(DropboxFixture, unmigratedTokensAreLoggedWithTokenAndSecretMasked)
{
    ScriptedClient client;
    DropboxStartup::run(client);
    DropboxApiClient::MigrationOutcome outcome;
    // One record: the user ID, a token, a secret and the stored app key.
    outcome.unsuccessfullyMigratedTokens = {
        {QStringLiteral("user-1"), QStringLiteral("TOKENabcdef123"), QStringLiteral("SECRETxyz789"),
         QStringLiteral("oldkey")}};
    client.completion(outcome);
    EXPECT_FALSE(client.calls.contains(QStringLiteral("setup:key123")));
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("DropboxMigrated")));
    // A heading line and one line for the token. The user ID and stored key appear in plain text.
    ASSERT_EQ(g_log.size(), 2);
    EXPECT_EQ(g_log.at(0), QStringLiteral("The following tokens were unsuccessfully migrated:"));
    EXPECT_TRUE(g_log.at(1).contains(QStringLiteral("DropboxUserID: user-1")));
    EXPECT_TRUE(g_log.at(1).contains(QStringLiteral("StoredAppKey: oldkey")));
    const QString all = g_log.join(QLatin1Char('\n'));
    // No fragment of the token or the secret may appear anywhere in the log.
    for (const char* secret : {"TOKEN", "abcdef", "123", "SECRET", "xyz", "789"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(secret))) << secret;
}

TEST_F(DropboxFixture, withoutAnAppKeyNothingIsSetUp)
{
    // Without an app key, run calls neither migration nor setup and leaves the migrated flag
    // unset.
    Settings::instance().remove(QStringLiteral("DropboxAppKey"));
    ScriptedClient client;
    DropboxStartup::run(client);
    EXPECT_TRUE(client.calls.isEmpty());
    EXPECT_FALSE(Settings::instance().contains(QStringLiteral("DropboxMigrated")));
}

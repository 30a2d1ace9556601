/*
 * Checks the update check: version comparison, the network fetch bounded in size and time, parsing
 * of the per-language version document, DBVersionCheck's result with its notification, stored
 * settings and update window, manual reports through alerts, and the weekly timer. Most tests
 * serve a document from LocalHttpServer, whose address the fixture stores as the VersionCheckURL
 * setting. Hooks on Alert and WebAddress record what would be shown or opened instead of showing
 * or opening it. Clock::setOverride fixes the current time so that stored check times and timer
 * intervals compare exactly. Settings form a shared singleton, so SetUp clears the skipped version
 * and the last check time before each test.
 */
#include "VersionCheck.h"
#include "DBVersionCheck.h"
#include "LaunchSequence.h"
#include "LocalHttpServer.h"
#include "ShellTestSupport.h"
#include "VersionCheckTimer.h"
#include "VersionCheckWindow.h"
#include "VersionFetcher.h"
#include "WebAddress.h"

#include "Alert.h"
#include "Clock.h"
#include "NetworkAccess.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds one language block: a <language> element with lastVersion, downloadURL, titleText and a
// two-line infoText. For example, block("English", "6.0") starts
// "<English>\n<lastVersion>6.0</lastVersion>" and has the title "New".
QByteArray block(const char* language, const char* version, const char* title = "New",
                 const char* url = "http://127.0.0.1/get")
{
    return QByteArray("<") + language + ">\n<lastVersion>" + version +
           "</lastVersion>\n<downloadURL>" + url + "</downloadURL>\n<titleText>" + title +
           "</titleText>\n<infoText>Version " + version + " is out.\nIt is better.</infoText>\n</" +
           language + ">\n";
}

struct VersionCheckFixture : ::testing::Test {
    LocalHttpServer server;

    void SetUp() override
    {
        Alert::TestHook::reset();
        Alert::TestHook::enable();
        WebAddress::TestHook::enable();
        WebAddress::TestHook::reset();
        Settings::instance().setValue(SettingsKey::VersionCheckURL,
                                      server.url(QStringLiteral("/version_checking/Cardexo.xml")));
        Settings::instance().setValue(SettingsKey::DownloadPageURL,
                                      QStringLiteral("http://127.0.0.1:9/downloads"));
        Settings::instance().setValue(SettingsKey::SkipUpdateVersion, QString());
        // Removing the last check time lets each test see whether its own check stored one.
        Settings::instance().remove(SettingsKey::LastUpdatesCheck);
    }

    // Runs one check against the served document and answers its result.
    VersionCheckResult check(VersionCheck& checker, VersionCheck::Completion also = {})
    {
        std::optional<VersionCheckResult> result;
        // The completion runs asynchronously. also, such as reportManualCheck, runs on the same
        // result after it has been captured.
        checker.checkVersion([&result, also](const VersionCheckResult& r) {
            result = r;
            if (also)
                also(r);
        });
        EXPECT_TRUE(testsupport::waitUntil([&result] { return result.has_value(); }));
        // On timeout, an empty result is answered; the failed waitUntil expectation has already
        // reported the problem.
        return result.value_or(VersionCheckResult{});
    }

    std::unique_ptr<DBVersionCheck> makeChecker(const QString& appVersion = QStringLiteral("5.9"),
                                                const QString& language = QStringLiteral("English"))
    {
        auto checker = std::make_unique<DBVersionCheck>();
        // The default application version 5.9 is what each served lastVersion is compared against.
        checker->setApplicationVersion(appVersion);
        checker->setLanguageName(language);
        return checker;
    }
};

} // namespace

// Comparison ------------------------------------------------------------------------------------

struct VersionOrder {
    const char* a;
    const char* b;
    // The expected sign of compareVersions(a, b): 1, 0 or -1.
    int expected;
};

void PrintTo(const VersionOrder& c, std::ostream* os)
{
    *os << c.a << " vs " << c.b;
}

class VersionComparison : public ::testing::TestWithParam<VersionOrder> {};

TEST_P(VersionComparison, comparesTheNumbersInsideTheTextsAsNumbers)
{
    const VersionOrder& c = GetParam();
    EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
    // Each pair is also checked reversed, so swapping the arguments must flip the sign.
    EXPECT_EQ(compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected);
}

// For example, "5.10" beats "5.9" because 10 > 9 as numbers; "5.09" equals "5.9" because the
// leading zero is ignored; "5.9b" beats "5.9" because of its trailing text; and a 20-digit run,
// beyond any 64-bit integer, still orders above "2.1".
INSTANTIATE_TEST_SUITE_P(
    Table, VersionComparison,
    ::testing::Values(VersionOrder{"5.10", "5.9", 1}, VersionOrder{"5.9", "5.9", 0},
                      VersionOrder{"5.9.1", "5.9", 1}, VersionOrder{"6", "5.99", 1},
                      VersionOrder{"5.09", "5.9", 0}, VersionOrder{"10.0", "9.9.9", 1},
                      VersionOrder{"5.9b", "5.9", 1},
                      VersionOrder{"12345678901234567890.1", "2.1", 1}));

TEST(VersionOrderOfMixedScripts, isTransitiveWithOnlyAsciiDigitsTakenAsNumbers)
{
    // Arabic-Indic and full-width digits are text, not numbers.
    const QStringList texts{QStringLiteral("10.0"),      QString::fromUtf8("\u0665.1"),
                            QStringLiteral("s2"),        QStringLiteral("5.9"),
                            QString::fromUtf8("\u0665"), QString::fromUtf8("1\u0665"),
                            QStringLiteral("a"),         QString(),
                            QStringLiteral("0"),         QStringLiteral("009"),
                            QStringLiteral("9"),         QString::fromUtf8("\uff19"),
                            QStringLiteral("5.10"),      QStringLiteral("5 9"),
                            QStringLiteral("/"),         QStringLiteral(":")};
    // Over all 16 texts this checks antisymmetry for every pair and transitivity for all 4096
    // triples, including empty, separator-only and mixed-digit texts.
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            const int ab = compareVersions(a, b);
            EXPECT_EQ(ab > 0, compareVersions(b, a) < 0) << qPrintable(a + " / " + b);
            for (const QString& c : texts) {
                // If a <= b and b <= c, then a <= c must hold.
                if (ab <= 0 && compareVersions(b, c) <= 0) {
                    EXPECT_LE(compareVersions(a, c), 0) << qPrintable(a + " / " + b + " / " + c);
                }
            }
        }
    }
    // The leading Arabic-Indic digit is compared as text, not as a number, and this puts it above
    // "10.0".
    EXPECT_GT(compareVersions(QString::fromUtf8("\u0665.1"), QStringLiteral("10.0")), 0);
}

// The fetch --------------------------------------------------------------------------------------

struct HostileServing {
    const char* name;
    QByteArray piece;
    // piece is sent again every everyMs ms, without end, using the given framing; error is the
    // exact text the fetch must fail with.
    int everyMs;
    const char* error;
    LocalHttpServer::Framing framing = LocalHttpServer::Framing::Plain;
};

void PrintTo(const HostileServing& c, std::ostream* os)
{
    *os << c.name;
}

class HostileVersionServers : public ::testing::TestWithParam<HostileServing> {};

TEST_P(HostileVersionServers, endTheFetchWithAnError)
{
    LocalHttpServer server;
    server.setEndlessReply(GetParam().piece, GetParam().everyMs, GetParam().framing);
    // Allows 1500 ms in total and at most kMaxBytes; the reply must fail with the exact text, and
    // its body must never exceed the limit.
    NetworkVersionFetcher fetcher(/*totalTimeoutMs=*/1500, NetworkVersionFetcher::kMaxBytes);
    QObject context;
    std::optional<VersionFetcher::Reply> reply;
    fetcher.get(server.url(QStringLiteral("/version_checking/Cardexo.xml")), &context,
                [&reply](const VersionFetcher::Reply& r) { reply = r; });
    // Waits 20 s, far longer than the 1500 ms budget, so only a fetch that never ends fails here.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }, 20000));
    EXPECT_TRUE(reply->failed);
    EXPECT_EQ(reply->errorText, QString::fromLatin1(GetParam().error));
    EXPECT_LE(reply->body.size(), NetworkVersionFetcher::kMaxBytes);
}

// The 64 KiB pieces exceed the size limit whether sent plain, as many chunks, or as one endless
// chunk. One byte every 50 ms reaches only about 30 bytes in 1500 ms, so only the time limit can
// end that fetch.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileVersionServers,
    ::testing::Values(
        HostileServing{"anEndlessDocument", QByteArray(64 * 1024, 'x'), 0,
                       "The version document is too large."},
        HostileServing{"aDocumentThatTricklesOn", "x", 50, "The version check took too long."},
        HostileServing{"anEndlessDocumentInChunks", QByteArray(64 * 1024, 'x'), 5,
                       "The version document is too large.", LocalHttpServer::Framing::Chunks},
        HostileServing{"anEndlessChunk", QByteArray(64 * 1024, 'x'), 5,
                       "The version document is too large.",
                       LocalHttpServer::Framing::OneEndlessChunk}),
    [](const ::testing::TestParamInfo<HostileServing>& info) {
        return std::string(info.param.name);
    });

// The document ----------------------------------------------------------------------------------

TEST(VersionDocument, aLanguageNameIsMatchedLiterallyNotAsAPattern)
{
    // The parentheses in "Norwegian (Bokmål)" would break a pattern match, so finding "Ny" shows
    // that the name is compared as literal text.
    const QString text = QString::fromUtf8(block("Norwegian (Bokmål)", "7.0", "Ny") +
                                           block("English", "7.0", "New"));
    QVariantMap values;
    VersionCheckError error;
    ASSERT_TRUE(
        VersionDocument::parseString(text, QStringLiteral("Norwegian (Bokmål)"), values, error));
    EXPECT_EQ(values.value(QStringLiteral("titleText")), QStringLiteral("Ny"));

    // A name full of pattern characters finds no block of its own and falls back to English.
    ASSERT_TRUE(VersionDocument::parseString(text, QStringLiteral(".*|("), values, error));
    EXPECT_EQ(values.value(QStringLiteral("titleText")), QStringLiteral("New"));
}

TEST(VersionDocument, tagsIgnoreCaseAndAValueMaySpanLines)
{
    // Tag names differ in case, the value " 2.0 " is trimmed to "2.0", infoText keeps its inner
    // newline, and a missing tag leaves its key absent from the map.
    const QString text = QStringLiteral("<English>\n<LASTVERSION> 2.0 </lastversion>\n"
                                        "<infoText>line one\nline two</infoText>\n</English>\n");
    QVariantMap values;
    VersionCheckError error;
    ASSERT_TRUE(VersionDocument::parseString(text, QStringLiteral("English"), values, error));
    EXPECT_EQ(values.value(QStringLiteral("infoText")), QStringLiteral("line one\nline two"));
    EXPECT_EQ(values.value(QStringLiteral("lastVersion")), QStringLiteral("2.0"));
    EXPECT_FALSE(values.contains(QStringLiteral("downloadURL")));
}

TEST(VersionDocument, theUsersLanguageIsNamedInEnglish)
{
    // The default locale is saved and restored; the name must be in English ("Italian"), whatever
    // the locale's own language.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(VersionCheck::preferredLanguageName(), QStringLiteral("Italian"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(VersionCheck::preferredLanguageName(), QStringLiteral("German"));
    QLocale::setDefault(saved);
}

// Documents served over HTTP --------------------------------------------------------------------

struct ServedDocument {
    const char* name;
    int status;
    QByteArray body;
    const char* language;
    // Expected: an update with this title, or an error with this domain, code and reason.
    const char* title;
    bool ownDomain;
    int code;
    const char* failureReason;
    bool lastCheckStored;
};

void PrintTo(const ServedDocument& c, std::ostream* os)
{
    *os << c.name;
}

class ServedDocuments : public VersionCheckFixture,
                        public ::testing::WithParamInterface<ServedDocument> {};

TEST_P(ServedDocuments, aCheckReadsTheUsersBlockOrSaysWhyNot)
{
    const ServedDocument& doc = GetParam();
    server.setReply(doc.status, doc.body);
    // A fixed clock makes the stored LastUpdatesCheck exactly comparable.
    Clock::setOverride([] { return 1700000000.0; });
    auto checker = makeChecker(QStringLiteral("5.9"), QString::fromLatin1(doc.language));
    QList<QVariantMap> posted;
    // Records every VersionCheck notification this checker posts; exactly one is expected,
    // carrying the result's user info.
    const int token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::VersionCheck, checker.get(),
        [&posted](const Notification& n) { posted << n.userInfo; });

    const VersionCheckResult result = check(*checker);
    // The observer and the clock override are removed before any ASSERT can return early, so
    // neither carries into later tests.
    NotificationCenter::defaultCenter().removeObserver(token);
    Clock::setOverride(nullptr);

    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first(), result.toUserInfo());
    // Both an update and an up-to-date answer store the check time; failures to fetch or to read
    // the document do not.
    EXPECT_EQ(Settings::instance().contains(SettingsKey::LastUpdatesCheck), doc.lastCheckStored);
    if (doc.lastCheckStored) {
        EXPECT_EQ(Settings::instance().value(SettingsKey::LastUpdatesCheck).toDateTime(),
                  QDateTime::fromSecsSinceEpoch(1700000000));
    }
    // An update must open a visible window titled with titleText and showing infoText.
    if (doc.title) {
        ASSERT_TRUE(result.updateAvailable());
        EXPECT_EQ(result.values.value(QStringLiteral("titleText")), QString::fromUtf8(doc.title));
        ASSERT_NE(checker->versionCheckWindow(), nullptr);
        EXPECT_TRUE(checker->versionCheckWindow()->isVisible());
        EXPECT_EQ(checker->versionCheckWindow()->windowTitle(), QString::fromUtf8(doc.title));
        EXPECT_TRUE(checker->versionCheckWindow()->messageTextField()->text().contains(
            QStringLiteral("is out.\nIt is better.")));
        return;
    }
    // An error shows no window and leaves values empty.
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(checker->versionCheckWindow(), nullptr);
    // Only the HTTP failure has a domain other than the checker's own, and its code comes from the
    // transfer rather than the checker's negative codes.
    EXPECT_EQ(result.error->domain == VersionCheckError::kDomain, doc.ownDomain);
    EXPECT_EQ(result.error->code, doc.code);
    EXPECT_TRUE(result.values.isEmpty());
    if (doc.failureReason) {
        EXPECT_EQ(result.error->localizedFailureReason(), QString::fromUtf8(doc.failureReason));
    }
    // Code 0 is the up-to-date case, which is not described as "Version check failed.".
    if (doc.code != 0) {
        EXPECT_EQ(result.error->localizedDescription(), QStringLiteral("Version check failed."));
    }
}

// Two blocks, so the language is picked by name, and German, which has no block, falls back to
// English.
const QByteArray kEnglishItalian =
    block("English", "6.0", "New version") + block("Italian", "6.0", "Nuova versione");

// For example, "5.10" is newer than app version 5.9 by numeric comparison; the "english" block
// matches English; SameVersion yields code 0 with "Application is up to date." yet stores the
// time; no blocks gives -2; an empty block or a block without lastVersion gives -3; invalid UTF-8
// gives -3 with "Versions data is invalid.".
INSTANTIATE_TEST_SUITE_P(
    Table, ServedDocuments,
    ::testing::Values(
        ServedDocument{"EnglishOnly", 200, block("English", "5.10", "New version"), "English",
                       "New version", true, 0, nullptr, true},
        ServedDocument{"ItalianUser", 200, kEnglishItalian, "Italian", "Nuova versione", true, 0,
                       nullptr, true},
        ServedDocument{"GermanUserGetsEnglish", 200, kEnglishItalian, "German", "New version", true,
                       0, nullptr, true},
        ServedDocument{"LowerCaseBlockName", 200, block("english", "6", "New version"), "English",
                       "New version", true, 0, nullptr, true},
        ServedDocument{"SameVersion", 200, block("English", "5.9"), "English", nullptr, true, 0,
                       "Application is up to date.", true},
        ServedDocument{"NoBlocks", 200, "<lastVersion>9.0</lastVersion>\n", "English", nullptr,
                       true, -2, "Localized data for English not found.", false},
        ServedDocument{"EmptyBlock", 200, "<English>\n</English>\n", "English", nullptr, true, -3,
                       "No data found.", false},
        ServedDocument{"BlockWithoutVersion", 200,
                       "<English>\n<downloadURL>http://127.0.0.1/x</downloadURL>\n"
                       "<titleText>T</titleText>\n<infoText>I</infoText>\n</English>\n",
                       "English", nullptr, true, -3, "No data found.", false},
        ServedDocument{"ServerError", 500, "oops", "English", nullptr, false,
                       401 /* InternalServerError */, nullptr, false},
        ServedDocument{"NotUtf8", 200,
                       QByteArray("<English>\n<lastVersion>6\xff\xfe</lastVersion>"
                                  "\n</English>\n"),
                       "English", nullptr, true, -3, "Versions data is invalid.", false}),
    [](const ::testing::TestParamInfo<ServedDocument>& info) {
        return std::string(info.param.name);
    });

// The update window ----------------------------------------------------------------------------

namespace {
// A launch that only constructs: it clears the skipped version as every start does.
class SilentHost : public LaunchSequence::Host {
    void setCheckTimer(bool) override {}
    void observeAutoCheckForUpdates() override {}
    void writeSettings() override {}
    // Completes at once with true so that the sequence continues past its password step.
    void handlePassword(const std::function<void(bool)>& completion) override { completion(true); }
    void terminate() override {}
    void startServiceBrowser() override {}
    void showMainWindow() override {}
    void openDBNameFromSavedState(const QString&) override {}
    void observeShowImagesInListCol() override {}
    void showTitleView() override {}
    void installKeyMonitor() override {}
    bool openFileFromFileManager(const QString&) override { return true; }
};
} // namespace

// Skip stores the version and hides the window for that version. Constructing a LaunchSequence
// clears the skipped version, so the window returns after it.
TEST_F(VersionCheckFixture, aSkippedVersionIsNotOfferedAgainUntilTheNextLaunch)
{
    server.setReply(200, block("English", "6.1", "Cardexo 6.1"));
    auto checker = makeChecker();
    check(*checker);
    ASSERT_NE(checker->versionCheckWindow(), nullptr);
    // Skip closes the window at once, so the checker's pointer is null immediately after the
    // click.
    QTest::mouseClick(checker->versionCheckWindow()->skipButton(), Qt::LeftButton);
    EXPECT_EQ(checker->versionCheckWindow(), nullptr);
    EXPECT_EQ(Settings::instance().stringValue(SettingsKey::SkipUpdateVersion),
              QStringLiteral("6.1"));

    // The result still reports an update; only the window is withheld.
    EXPECT_TRUE(check(*checker).updateAvailable());
    EXPECT_EQ(checker->versionCheckWindow(), nullptr);

    SilentHost host;
    LaunchSequence relaunch(host);
    check(*checker);
    ASSERT_NE(checker->versionCheckWindow(), nullptr);
    EXPECT_TRUE(checker->versionCheckWindow()->isVisible());

    // A newer version than the skipped one is offered at once.
    QTest::mouseClick(checker->versionCheckWindow()->skipButton(), Qt::LeftButton);
    server.setReply(200, block("English", "6.2"));
    check(*checker);
    EXPECT_NE(checker->versionCheckWindow(), nullptr);
}

TEST_F(VersionCheckFixture, laterClosesAndTheBoxSwitchesTheWeeklyCheck)
{
    server.setReply(200, block("English", "6.1"));
    Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, true);
    auto checker = makeChecker();
    check(*checker);
    QPointer<VersionCheckWindow> window = checker->versionCheckWindow();
    ASSERT_TRUE(window);
    // The box mirrors AutoCheckForUpdates, and each click flips that setting.
    EXPECT_TRUE(window->checkButton()->isChecked());
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(Settings::instance().boolValue(SettingsKey::AutoCheckForUpdates));
    QTest::mouseClick(window->checkButton(), Qt::LeftButton);
    EXPECT_TRUE(Settings::instance().boolValue(SettingsKey::AutoCheckForUpdates));

    QTest::mouseClick(window->laterButton(), Qt::LeftButton);
    // Later closes the window through deferred deletion; it must neither set a skipped version nor
    // open anything.
    EXPECT_TRUE(shelltest::goneAfterClose(window));
    EXPECT_EQ(checker->versionCheckWindow(), nullptr);
    EXPECT_TRUE(Settings::instance().stringValue(SettingsKey::SkipUpdateVersion).isEmpty());
    EXPECT_TRUE(WebAddress::TestHook::opened().isEmpty());
}

struct DownloadCase {
    const char* url;
    bool opened;
};

void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << (*c.url ? c.url : "empty");
}

class DownloadAddresses : public VersionCheckFixture,
                          public ::testing::WithParamInterface<DownloadCase> {};

// Download always closes the window, but it opens the address only for http or https schemes in
// any letter case; file, a plain path, javascript and an empty address open nothing.
TEST_P(DownloadAddresses, downloadOpensOnlyWebAddresses)
{
    server.setReply(200, block("English", "6.1", "New", GetParam().url));
    auto checker = makeChecker();
    check(*checker);
    ASSERT_NE(checker->versionCheckWindow(), nullptr);
    QTest::mouseClick(checker->versionCheckWindow()->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(checker->versionCheckWindow(), nullptr);
    if (GetParam().opened) {
        EXPECT_EQ(WebAddress::TestHook::opened(),
                  QList<QUrl>{QUrl(QString::fromLatin1(GetParam().url))});
    } else {
        EXPECT_TRUE(WebAddress::TestHook::opened().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadAddresses,
                         ::testing::Values(DownloadCase{"http://127.0.0.1/Cardexo.zip", true},
                                           DownloadCase{"HTTPS://127.0.0.1/Cardexo.zip", true},
                                           DownloadCase{"file:///etc/passwd", false},
                                           DownloadCase{"/usr/bin/xterm", false},
                                           DownloadCase{"javascript:alert(1)", false},
                                           DownloadCase{"", false}));

// Manual checks ---------------------------------------------------------------------------------

TEST_F(VersionCheckFixture, aManualCheckReportsUpToDateWithOnlyOk)
{
    server.setReply(200, block("English", "5.9"));
    auto checker = makeChecker();
    // reportManualCheck runs on the same result, so the up-to-date answer becomes an information
    // alert with a single OK button.
    check(*checker, &DBVersionCheck::reportManualCheck);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    const AlertRequest alert = Alert::TestHook::shown().first();
    EXPECT_EQ(alert.messageText, QStringLiteral("You're up-to-date."));
    EXPECT_EQ(std::unique_ptr<QMessageBox>(Alert::build(alert))->icon(), QMessageBox::Information);
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Cardexo 5.9 is currently the newest version available."));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(WebAddress::TestHook::opened().isEmpty());
}

TEST_F(VersionCheckFixture, aFailedManualCheckOffersTheDownloadPage)
{
    // With the server closed, the transfer fails and the manual report offers the download page.
    server.close(); // nothing listens: the transfer fails
    auto checker = makeChecker();
    // The pushed index is the answer the next alert gives; 0 opens the DownloadPageURL setting.
    Alert::TestHook::pushAnswer(0); // "Go to Download Page"
    check(*checker, &DBVersionCheck::reportManualCheck);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    const AlertRequest alert = Alert::TestHook::shown().first();
    EXPECT_EQ(alert.messageText, QStringLiteral("Version check failed."));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Please check if there is an update for Cardexo in the download "
                             "page of our website."));
    EXPECT_EQ(alert.buttons,
              (QStringList{QStringLiteral("Go to Download Page"), QStringLiteral("Cancel")}));
    EXPECT_EQ(WebAddress::TestHook::opened(),
              QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/downloads"))});

    // Cancel opens nothing, so the count of opened addresses stays at 1.
    Alert::TestHook::pushAnswer(1); // "Cancel"
    check(*checker, &DBVersionCheck::reportManualCheck);
    EXPECT_EQ(WebAddress::TestHook::opened().size(), 1);
}

TEST_F(VersionCheckFixture, aManualCheckThatFindsANewerVersionShowsOnlyTheWindow)
{
    server.setReply(200, block("English", "7.0"));
    auto checker = makeChecker();
    // A newer version shows only the update window, with no alert.
    check(*checker, &DBVersionCheck::reportManualCheck);
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
    EXPECT_NE(checker->versionCheckWindow(), nullptr);
}

// The weekly timer ------------------------------------------------------------------------------

struct TimerCase {
    const char* name;
    // nullopt means no last check is stored at all.
    std::optional<double> lastCheckDaysAgo;
    bool checks;
    double nextFiringDays;
};

void PrintTo(const TimerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WeeklyTimer : public ::testing::TestWithParam<TimerCase> {};

// checkTimerAction checks when a week has passed since LastUpdatesCheck and schedules the next
// firing. For example, three days ago means no check and a firing in 4 days; a check 7 or 8 days
// ago, or none at all, checks and schedules 7 days on; a date 400 days in the future does not
// check and schedules 7 days on.
TEST_P(WeeklyTimer, firesACheckWhenAWeekHasPassed)
{
    const double now = 1700000000;
    Clock::setOverride([now] { return now; });
    if (GetParam().lastCheckDaysAgo) {
        // The stored time is now minus days × 86400 s; three days ago is 1700000000 − 259200.
        Settings::instance().setValue(
            SettingsKey::LastUpdatesCheck,
            QDateTime::fromSecsSinceEpoch(qint64(now - *GetParam().lastCheckDaysAgo * 86400)));
    } else {
        Settings::instance().remove(SettingsKey::LastUpdatesCheck);
    }
    int checks = 0;
    VersionCheckTimer timer([&checks] { ++checks; });
    timer.setCheckTimer(true);
    timer.checkTimerAction();
    // The clock is cleared before the expectations so that a failure cannot leave it fixed for
    // later tests.
    Clock::setOverride(nullptr);

    EXPECT_EQ(checks, GetParam().checks ? 1 : 0);
    EXPECT_TRUE(timer.isActive());
    EXPECT_NEAR(timer.nextFiringSeconds(), GetParam().nextFiringDays * 86400, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, WeeklyTimer,
                         ::testing::Values(TimerCase{"NeverChecked", std::nullopt, true, 7},
                                           TimerCase{"ThreeDaysAgo", 3.0, false, 4},
                                           TimerCase{"ExactlyAWeekAgo", 7.0, true, 7},
                                           TimerCase{"EightDaysAgo", 8.0, true, 7},
                                           TimerCase{"InTheFuture", -400.0, false, 7}),
                         [](const ::testing::TestParamInfo<TimerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(WeeklyTimerSwitch, startsAMinuteAfterItIsTurnedOnAndStopsWhenTurnedOff)
{
    int checks = 0;
    VersionCheckTimer timer([&checks] { ++checks; });
    // Turning the timer on twice leaves a single timer due in 60 s, and turning it off stops it
    // without running a check.
    timer.setCheckTimer(true);
    timer.setCheckTimer(true);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.nextFiringSeconds(), 60);
    timer.setCheckTimer(false);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(checks, 0);
}

TEST(TestSettings, everyWebAddressTheProgramKnowsIsOnThisMachineInTests)
{
    // Unless a test sets its own server, nothing it runs can reach another machine.
    int addresses = 0;
    for (auto it = settingsDefaults().begin(); it != settingsDefaults().end(); ++it) {
        // Defaults are picked by value starting with "http", and each host is read through
        // Settings::defaultValue for the same key.
        if (!it.value().toString().startsWith(QLatin1String("http")))
            continue;
        ++addresses;
        const QUrl address(Settings::instance().defaultValue(it.key()).toString());
        EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1")) << it.key().toStdString();
    }
    // At least 5 such addresses must exist, so the loop cannot pass by finding none.
    EXPECT_GE(addresses, 5);
}

// Without the network module beside the program the check fails as a fetch would, saying why.
TEST(NetworkVersionFetcher, withoutTheNetworkModuleTheFetchFailsSayingWhy)
{
    const Network::Module* inside = Network::module();
    // provideBuiltIn(nullptr) removes the module for the get; it is restored as soon as get
    // returns, before the wait, and the reply must still fail.
    Network::provideBuiltIn(nullptr);
    NetworkVersionFetcher fetcher;
    QObject context;
    std::optional<VersionFetcher::Reply> reply;
    fetcher.get(QUrl(QStringLiteral("http://127.0.0.1:9/Cardexo.xml")), &context,
                [&reply](const VersionFetcher::Reply& r) { reply = r; });
    Network::provideBuiltIn(inside);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->failed);
    // The error must name the library file cardexo-network.so.
    EXPECT_TRUE(reply->errorText.contains(QLatin1String("cardexo-network.so")))
        << reply->errorText.toStdString();
}

/*
 * Exercises the preferences window against the shared settings store: check boxes write their
 * keys, the update box drives two keys, the print-background box reflects card printing settings,
 * the sorting pop-up writes only on a user's pick, and the status line shows the last update check
 * in local time. Further tests switch panes from the toolbar, link and unlink a Dropbox account
 * through a scripted account link, and use the sync pane, whose password goes to a secret store
 * kept in memory. The fixture clears every key the tests read so each starts from defaults, and
 * installs the scripted account through a static factory that teardown removes.
 */
#include "DropboxAccountLink.h"
#include "PreferencesWindow.h"

#include "Clock.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "SecretStore.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Stands in for the cloud subsystem's Dropbox account, which talks to the real service.
class ScriptedDropbox : public DropboxAccountLink {
public:
    // linked answers isLinked; email is what fetchAccountEmail hands back; calls logs each method
    // in order; pendingLink keeps the link callback so a test decides when the link finishes and
    // with what result.
    bool linked = false;
    QString email = QStringLiteral("ada@example.org");
    QStringList calls;
    std::function<void(AuthResult, const QString&)> pendingLink;

    bool isLinked() const override { return linked; }
    // Calls back at once, so the address is already in the label when the test checks it after
    // building the window.
    void fetchAccountEmail(QObject*, std::function<void(const QString&)> done) override
    {
        calls << QStringLiteral("account");
        done(email);
    }
    void link(QObject*, std::function<void(AuthResult, const QString&)> done) override
    {
        calls << QStringLiteral("link");
        pendingLink = std::move(done);
    }
    // Clears linked itself, so any later isLinked query sees the account gone.
    void unlink() override
    {
        calls << QStringLiteral("unlink");
        linked = false;
    }
};

struct PreferencesFixture : ::testing::Test {
    ScriptedDropbox dropbox;

    void SetUp() override
    {
        // Settings::instance() is shared by every test, so each key a test reads or expects absent
        // is removed first to keep values from an earlier test out.
        for (const QString& key :
             {SettingsKey::Sorting, SettingsKey::Backup, SettingsKey::SyncTemplatesWithDevice,
              SettingsKey::TemplateBackup, SettingsKey::PrintCardBackground,
              SettingsKey::ShowImagesInListColumn, SettingsKey::ExportCSV,
              SettingsKey::SUCheckAtStartup, SettingsKey::AutoCheckForUpdates,
              SettingsKey::SULastCheckTime, SettingsKey::LastUpdatesCheck})
            Settings::instance().remove(key);
        // The lambda returns a fixture member, so the factory must be cleared in TearDown before
        // the fixture is destroyed.
        PreferencesWindow::setDropboxAccountLink([this] { return &dropbox; });
        // An app key is stored by default so the link button can be enabled; one test removes it.
        Settings::instance().setValue(SettingsKey::DropboxAppKey, QStringLiteral("testkey"));
    }
    void TearDown() override
    {
        PreferencesWindow::setDropboxAccountLink(nullptr);
        Settings::instance().remove(SettingsKey::DropboxAppKey);
    }
};

} // namespace

// Each control writes its key ------------------------------------------------------------------

struct ControlCase {
    const char* name;
    std::function<QCheckBox*(PreferencesWindow&)> box;
    QString key;
    // Its type matters as well: the test compares typeId, so 1 and 0 must be stored as ints and
    // false as a bool.
    QVariant afterClick; // from the state shown with nothing stored
};

// gtest calls this to print the parameter, so failures and listings show the case name instead of
// raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

class ControlWrites : public PreferencesFixture,
                      public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlWrites, clickingTheControlStoresItsKey)
{
    PreferencesWindow window;
    QCheckBox* box = GetParam().box(window);
    // The key starts absent; one click must store afterClick with the same type, and a second
    // click must store something else, so the box writes on every toggle.
    EXPECT_FALSE(Settings::instance().contains(GetParam().key));
    box->click();
    EXPECT_EQ(Settings::instance().value(GetParam().key), GetParam().afterClick);
    EXPECT_EQ(Settings::instance().value(GetParam().key).typeId(), GetParam().afterClick.typeId());
    box->click();
    EXPECT_NE(Settings::instance().value(GetParam().key), GetParam().afterClick);
}

// For example, Backup is shown unchecked with nothing stored, so one click stores int 1, while
// print background is shown checked, so a click stores int 0. The last argument turns each name
// into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlWrites,
    ::testing::Values(
        ControlCase{"Backup", &PreferencesWindow::backupButton, SettingsKey::Backup, 1},
        ControlCase{"SyncTemplates", &PreferencesWindow::syncTemplatesButton,
                    SettingsKey::SyncTemplatesWithDevice, 1},
        ControlCase{"BackupTemplates", &PreferencesWindow::backupTemplates,
                    SettingsKey::TemplateBackup, 1},
        ControlCase{"PrintBackground", &PreferencesWindow::printBackground,
                    SettingsKey::PrintCardBackground, 0},
        ControlCase{"Pictures", &PreferencesWindow::showImagesInListColumnButton,
                    SettingsKey::ShowImagesInListColumn, false},
        ControlCase{"CsvOptions", &PreferencesWindow::showExport, SettingsKey::ExportCSV, false},
        ControlCase{"CheckAtStartup", &PreferencesWindow::checkAtStartup,
                    SettingsKey::SUCheckAtStartup, false}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST_F(PreferencesFixture, theUpdateBoxSwitchesTheWeeklyCheck)
{
    PreferencesWindow window;
    EXPECT_TRUE(window.checkAtStartup()->isChecked());
    for (const bool on : {false, true, false}) {
        window.checkAtStartup()->click();
        // The fallback is !on, so a missing key reads as the wrong value and fails rather than
        // passing by default.
        EXPECT_EQ(Settings::instance().boolValue(SettingsKey::AutoCheckForUpdates, !on), on);
        EXPECT_EQ(Settings::instance().boolValue(SettingsKey::SUCheckAtStartup, !on), on);
    }
    // The update window's box switches the same check: this one follows it.
    Settings::instance().setValue(SettingsKey::AutoCheckForUpdates, true);
    // The loop ended with both keys false; after only AutoCheckForUpdates is set true the new
    // window shows checked, so the box follows that key.
    PreferencesWindow again;
    EXPECT_TRUE(again.checkAtStartup()->isChecked());
}

TEST_F(PreferencesFixture, thePrintBackgroundBoxShowsWhatCardPrintingDoes)
{
    // Each row holds stored print prefs, stored preference and the expected box state: nothing
    // stored shows checked, a print prefs map with printBackground 0 shows unchecked, a preference
    // of 1 wins over that map, and a preference of 0 alone shows unchecked.
    const struct {
        QVariant printPrefs, preference;
        bool shown;
    } cases[] = {{QVariant(), QVariant(), true},
                 {QVariantMap{{"printBackground", 0}}, QVariant(), false},
                 {QVariantMap{{"printBackground", 0}}, 1, true},
                 {QVariant(), 0, false}};
    for (const auto& c : cases) {
        // Both keys are removed each round so one row's values cannot leak into the next.
        Settings::instance().remove(SettingsKey::PrintPrefs);
        Settings::instance().remove(SettingsKey::PrintCardBackground);
        if (c.printPrefs.isValid())
            Settings::instance().setValue(SettingsKey::PrintPrefs, c.printPrefs);
        if (c.preference.isValid())
            Settings::instance().setValue(SettingsKey::PrintCardBackground, c.preference);
        PreferencesWindow window;
        EXPECT_EQ(window.printBackground()->isChecked(), c.shown);
    }
}

TEST_F(PreferencesFixture, untickingPicturesAnnouncesNo)
{
    QList<QVariantMap> posted;
    // The observer is added before the window exists and removed before the checks, so the count
    // covers only what building the window and the single click post.
    const int token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::ShowImagesInListColChanged, nullptr,
        [&posted](const Notification& n) { posted << n.userInfo; });
    PreferencesWindow window;
    ASSERT_TRUE(window.showImagesInListColumnButton()->isChecked());
    window.showImagesInListColumnButton()->click();
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(posted.size(), 1);
    // The new state travels in the user info under SILC as a bool, and the static reader agrees
    // with it.
    EXPECT_EQ(posted.first().value(QStringLiteral("SILC")), QVariant(false));
    EXPECT_FALSE(PreferencesWindow::showImagesInListColumn());
}

TEST_F(PreferencesFixture, checkNowRunsTheManualCheck)
{
    PreferencesWindow window;
    int checks = 0;
    // The manual check is injected as a callback, so the click can be counted without running a
    // real check.
    window.setCheckUpdatesNow([&checks] { ++checks; });
    window.checkUpdatesNowButton()->click();
    EXPECT_EQ(checks, 1);
}

// The sorting pop-up ---------------------------------------------------------------------------

class SortingShown : public PreferencesFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SortingShown, showsTheStoredOrderAndWritesOnlyTheUsersChoice)
{
    // Stored values 0, 1 and 2 show indexes 0, 1 and 1, so any nonzero order selects the second
    // entry; building the window must leave the stored value alone, e.g. 2 stays 2.
    Settings::instance().setValue(SettingsKey::Sorting, GetParam());
    PreferencesWindow window;
    EXPECT_EQ(window.sortingPopUp()->currentIndex(), GetParam() == 0 ? 0 : 1);
    EXPECT_EQ(Settings::instance().value(SettingsKey::Sorting), GetParam());
    window.sortingPopUp()->setCurrentIndex(GetParam() == 0 ? 1 : 0); // not a user's choice
    EXPECT_EQ(Settings::instance().value(SettingsKey::Sorting), GetParam());
    // Emitting activated is how a user's pick arrives, and only that writes the index, here 0.
    window.sortingPopUp()->activated(0);
    EXPECT_EQ(Settings::instance().value(SettingsKey::Sorting), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SortingShown, ::testing::Values(0, 1, 2));

TEST_F(PreferencesFixture, withNothingStoredTheControlsShowTheirDefaults)
{
    PreferencesWindow window;
    EXPECT_FALSE(window.backupButton()->isChecked());
    EXPECT_TRUE(window.printBackground()->isChecked()); // as the card printing starts
    EXPECT_TRUE(window.showImagesInListColumnButton()->isChecked());
    EXPECT_TRUE(window.showExport()->isChecked());
    // The pop-up shows a choice, but nothing is written for sorting until the user picks one.
    EXPECT_FALSE(Settings::instance().contains(SettingsKey::Sorting));
}

// The status line ------------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    bool suLastCheck;
    bool lastUpdatesCheck;
    const char* time; // local time of day shown, or nullptr for "never run"
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusLine : public PreferencesFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, showsTheLastCheckInLocalTime)
{
    // Half an hour off a whole hour shows whether the time of day is local too.
    setenv("TZ", "IST-5:30", 1);
    // tzset makes the C library apply the new TZ; the POSIX form IST-5:30 is five and a half hours
    // ahead of UTC, so 10:00 UTC shows as 15:30.
    tzset();
    const QDateTime utcTen(QDate(2023, 11, 14), QTime(10, 0, 0), Qt::UTC);
    // With both keys set, LastUpdatesCheck is three days older, so seeing 15:30 on the later day
    // shows SULastCheckTime is preferred; alone, LastUpdatesCheck is the one shown.
    if (GetParam().suLastCheck)
        Settings::instance().setValue(SettingsKey::SULastCheckTime, utcTen);
    if (GetParam().lastUpdatesCheck)
        Settings::instance().setValue(SettingsKey::LastUpdatesCheck,
                                      GetParam().suLastCheck ? utcTen.addDays(-3) : utcTen);
    PreferencesWindow window;
    if (!GetParam().time) {
        EXPECT_EQ(window.updateLabel()->text(), QStringLiteral("Status: never run"));
        return;
    }
    // The date uses the default locale's short format, so the expected text is built with the same
    // call instead of a fixed pattern.
    EXPECT_EQ(window.updateLabel()->text(),
              QStringLiteral("Status: version checking was last run on ") +
                  QLocale().toString(QDate(2023, 11, 14), QLocale::ShortFormat) + QLatin1Char(' ') +
                  QLatin1String(GetParam().time));
}

INSTANTIATE_TEST_SUITE_P(Table, StatusLine,
                         ::testing::Values(StatusCase{"Never", false, false, nullptr},
                                           StatusCase{"SparkleTime", true, true, "15:30:00"},
                                           StatusCase{"LastUpdatesCheck", false, true, "15:30:00"}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PreferencesFixture, aManualCheckSetsTheStatusToNow)
{
    setenv("TZ", "IST-5:30", 1);
    tzset();
    const QDateTime now(QDate(2024, 2, 29), QTime(23, 45, 10), Qt::UTC);
    // The override makes the label use a fixed now: 23:45:10 UTC plus 5:30 is 05:15:10 local on
    // the next day, so the date rolls over as well.
    Clock::setOverride([now] { return now.toSecsSinceEpoch(); });
    PreferencesWindow window;
    window.updateUpdateStatusLabel();
    // Cleared right after the label is set, so later tests read the real clock.
    Clock::setOverride(nullptr);
    EXPECT_EQ(window.updateLabel()->text(),
              QStringLiteral("Status: version checking was last run on ") +
                  QLocale().toString(QDate(2024, 3, 1), QLocale::ShortFormat) +
                  QStringLiteral(" 05:15:10"));
}

// Panes ----------------------------------------------------------------------------------------

TEST_F(PreferencesFixture, theDropboxToolSelectsItsItemAndKeepsTheTopEdge)
{
    PreferencesWindow window;
    window.showPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    EXPECT_EQ(window.currentPane(), window.generalView());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("General"));
    EXPECT_TRUE(window.toolbarItem(QStringLiteral("PGen"))->isChecked());
    // The top edge and the height outside the pane are kept so each switch can be checked to hold
    // the top in place and resize only to fit the new pane.
    const int top = window.geometry().top();
    const int chrome = window.geometry().height() - window.generalView()->height();

    window.showDropboxSelectTool();
    EXPECT_EQ(window.currentPane(), window.dropboxView());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dropbox"));
    EXPECT_TRUE(window.toolbarItem(QStringLiteral("PDBx"))->isChecked());
    EXPECT_FALSE(window.toolbarItem(QStringLiteral("PGen"))->isChecked());
    EXPECT_EQ(window.geometry().top(), top);
    EXPECT_EQ(window.geometry().height() - window.dropboxView()->height(), chrome);

    window.toolbarItem(QStringLiteral("PUpd"))->trigger();
    EXPECT_EQ(window.currentPane(), window.updateView());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Update"));
    window.csvPaneButton()->click(); // hidden now, but the General pane's button leads here
    EXPECT_EQ(window.currentPane(), window.csvView());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Export"));
    EXPECT_EQ(window.geometry().top(), top);
    // The export pane has no toolbar item, so once it shows none of the items stays checked.
    for (const char* id : {"PGen", "PUpd", "PDBx"})
        EXPECT_FALSE(window.toolbarItem(QString::fromLatin1(id))->isChecked());
}

// Dropbox --------------------------------------------------------------------------------------

TEST_F(PreferencesFixture, aLinkedAccountShowsItsAddressAndUnlinks)
{
    // Set before construction, since the shown state is checked straight after the window is
    // built.
    dropbox.linked = true;
    PreferencesWindow window;
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), QStringLiteral("Unlink Account"));
    // The button's tag property holds the state: 1 while linked, 0 while unlinked.
    EXPECT_EQ(window.linkUnlinkDropbox()->property("tag"), 1);
    EXPECT_EQ(window.userAccount()->text(), QStringLiteral("ada@example.org"));

    // A click while linked calls unlink, then resets text, tag and address.
    window.linkUnlinkDropbox()->click();
    EXPECT_EQ(dropbox.calls.last(), QStringLiteral("unlink"));
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), QStringLiteral("Link Account"));
    EXPECT_EQ(window.linkUnlinkDropbox()->property("tag"), 0);
    EXPECT_TRUE(window.userAccount()->text().isEmpty());
}

struct LinkCase {
    const char* name;
    DropboxAccountLink::AuthResult result;
    bool linkedAfter;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkOutcome : public PreferencesFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkOutcome, theRedirectDecidesTheButton)
{
    PreferencesWindow window;
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), QStringLiteral("Link Account"));
    // A click while unlinked calls link; the callback waits in pendingLink until the test replays
    // it with the case's result.
    window.linkUnlinkDropbox()->click();
    ASSERT_TRUE(bool(dropbox.pendingLink));
    // A marker text shows whether the result touched the address label at all.
    window.userAccount()->setText(QStringLiteral("unchanged"));
    // A None result leaves the label and tag as they were; Success shows the address and the
    // unlink text, while Cancel and Error stay unlinked with an empty address.
    dropbox.pendingLink(GetParam().result, QStringLiteral("denied"));
    if (GetParam().result == DropboxAccountLink::AuthResult::None) {
        EXPECT_EQ(window.userAccount()->text(), QStringLiteral("unchanged"));
        EXPECT_EQ(window.linkUnlinkDropbox()->property("tag"), 0);
        return;
    }
    EXPECT_EQ(window.linkUnlinkDropbox()->property("tag"), GetParam().linkedAfter ? 1 : 0);
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), GetParam().linkedAfter
                                                      ? QStringLiteral("Unlink Account")
                                                      : QStringLiteral("Link Account"));
    EXPECT_EQ(window.userAccount()->text(),
              GetParam().linkedAfter ? QStringLiteral("ada@example.org") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkOutcome,
    ::testing::Values(LinkCase{"Success", DropboxAccountLink::AuthResult::Success, true},
                      LinkCase{"Cancel", DropboxAccountLink::AuthResult::Cancel, false},
                      LinkCase{"Error", DropboxAccountLink::AuthResult::Error, false},
                      LinkCase{"NoResult", DropboxAccountLink::AuthResult::None, false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(PreferencesFixture, withoutTheDropboxClientTheLinkButtonIsOff)
{
    // A null factory leaves the window with no account link, so the button is disabled and shows
    // the unlinked text.
    PreferencesWindow::setDropboxAccountLink(nullptr);
    PreferencesWindow window;
    EXPECT_FALSE(window.linkUnlinkDropbox()->isEnabled());
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), QStringLiteral("Link Account"));
}

TEST_F(PreferencesFixture, withoutAnAppKeyThePaneSaysLinkingIsNotSetUpButAnUnlinkStaysPossible)
{
    // Without an app key a new link cannot start, but a linked account must still be unlinkable,
    // so both states are checked.
    Settings::instance().remove(SettingsKey::DropboxAppKey);
    {
        PreferencesWindow window;
        EXPECT_FALSE(window.linkUnlinkDropbox()->isEnabled());
        EXPECT_TRUE(window.dropboxStatus()->text().contains(QStringLiteral("not set up")));
    }
    dropbox.linked = true;
    PreferencesWindow window;
    EXPECT_TRUE(window.linkUnlinkDropbox()->isEnabled());
    EXPECT_EQ(window.linkUnlinkDropbox()->text(), QStringLiteral("Unlink Account"));
}

// Sync ----------------------------------------------------------------------------------------

namespace {

// A secret store in memory; `working` false stands for a desktop without a secret service.
class MemorySecrets : public SecretStore {
public:
    // values maps keys to secrets; save reports working to its callback and stores only when it is
    // true, while load and remove ignore it.
    QHash<QString, QString> values;
    bool working = true;

    // Every callback runs before the method returns, so results are visible as soon as the
    // triggering call ends.
    void load(const QString& key, std::function<void(std::optional<QString>)> done) override
    {
        done(values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt);
    }
    void save(const QString& key, const QString& value, std::function<void(bool)> done) override
    {
        if (working)
            values.insert(key, value);
        done(working);
    }
    void remove(const QString& key, std::function<void()> done) override
    {
        values.remove(key);
        done();
    }
};

} // namespace

TEST_F(PreferencesFixture, theSyncPaneChoosesTheCloudFolderAndKeepsThePasswordAsASecret)
{
    auto owned = std::make_unique<MemorySecrets>();
    MemorySecrets* secrets = owned.get();
    // The shared store takes ownership; the raw pointer stays usable for checks until
    // setShared(nullptr) at the end.
    SecretStore::setShared(std::move(owned));
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
    // A plain-text password already in settings; after a save the test expects this key to be
    // gone.
    Settings::instance().setValue(SettingsKey::SyncPassword, QStringLiteral("old plain"));
    const QString folder = QDir::home().filePath(QStringLiteral("Cloud Drive"));
    // mkpath also succeeds when the folder already exists, so reruns pass.
    ASSERT_TRUE(QDir().mkpath(folder));

    PreferencesWindow window;
    window.showPreferences();
    window.toolbarItem(QStringLiteral("PSyn"))->trigger();
    EXPECT_EQ(window.currentPane(), window.syncView());
    EXPECT_EQ(window.cloudFolderLabel()->text(), QStringLiteral("None chosen"));
    QString offered;
    // The injected chooser records the starting folder it was offered and returns the prepared
    // folder without showing a dialog.
    window.setFolderChooser([&](QWidget*, const QString& start) {
        offered = start;
        return folder;
    });
    window.chooseCloudFolderButton()->click();
    EXPECT_EQ(offered, QDir::homePath());
    EXPECT_EQ(Settings::instance().stringValue(SettingsKey::CloudDriveFolder), folder);
    EXPECT_EQ(window.cloudFolderLabel()->text(), folder);

    window.syncPasswordField()->setText(QStringLiteral("s3cret"));
    // The save happens on editingFinished; afterwards the field is emptied and the status names
    // the secret store.
    emit window.syncPasswordField()->editingFinished();
    EXPECT_EQ(secrets->values.value(QStringLiteral("SyncPassword")), QStringLiteral("s3cret"));
    EXPECT_EQ(SyncPassword::current(), QStringLiteral("s3cret"));
    EXPECT_FALSE(Settings::instance().contains(SettingsKey::SyncPassword)) << "not in the clear";
    EXPECT_TRUE(window.syncPasswordField()->text().isEmpty());
    EXPECT_EQ(window.syncPasswordStatus()->text(),
              QStringLiteral("Kept in the desktop's secret store."));

    // With the store failing, the password still becomes current, but the status reports that no
    // secret store is available.
    secrets->working = false;
    window.syncPasswordField()->setText(QStringLiteral("other"));
    emit window.syncPasswordField()->editingFinished();
    EXPECT_EQ(SyncPassword::current(), QStringLiteral("other"));
    EXPECT_TRUE(window.syncPasswordStatus()->text().startsWith(QStringLiteral("No secret store")));

    // Removing the shared store and the folder key keeps later tests from seeing them; the folder
    // on disk is left in place.
    SecretStore::setShared(nullptr);
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
}

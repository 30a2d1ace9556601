// The UI of device sync under the offscreen platform: the address window, the run's sheet and
// the front end of the menu commands, with a fake discovery and the real test FTP server.
#include "Alert.h"
#include "DeviceDiscovery.h"
#include "DeviceSyncFrontEnd.h"
#include "DeviceTree.h"
#include "FakeDiscovery.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "IPAddressFields.h"
#include "IPWindow.h"
#include "QtPrinters.h"
#include "QuitRefusalRegistry.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SyncManager.h"
#include "SyncManagerFixture.h"
#include "SyncSheet.h"
#include "TestSupport.h"
#include "WebAddress.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The number textEdited returns is checked as the field that should be current afterwards: 3 when
// a whole dotted address typed into field 0 is split over all four fields, 1 when a dot is typed
// into the empty field 1, and 1 when "10." ends field 0.
TEST(IPAddressFields, aWholeAddressTypedIntoTheFirstFieldSpreadsOverAllFour)
{
    IPAddressFields fields;
    EXPECT_EQ(fields.textEdited(0, "192.168.1.20"), 3);
    EXPECT_EQ(fields.field(0), "192");
    EXPECT_EQ(fields.field(1), "168");
    EXPECT_EQ(fields.field(2), "1");
    EXPECT_EQ(fields.field(3), "20");
    EXPECT_TRUE(fields.complete());
    EXPECT_EQ(fields.address(), "192.168.1.20");

    IPAddressFields partial;
    // A dot typed into an empty field is dropped and the current field stays 1, so a separator
    // typed too early cannot skip a field.
    EXPECT_EQ(partial.textEdited(1, "."), 1) << "a dot in an empty field stays there";
    EXPECT_EQ(partial.field(1), "");
    // The digits before the dot stay in field 0 and the dot moves on to field 1.
    EXPECT_EQ(partial.textEdited(0, "10."), 1);
    EXPECT_EQ(partial.field(0), "10");
    EXPECT_FALSE(partial.complete());
    // complete() only asks that all four fields hold text, so it turns true here. address() still
    // returns an empty QString because 300 is above the 0 to 255 range of an address byte.
    partial.setField(1, "300");
    partial.setField(2, "1");
    partial.setField(3, "1");
    EXPECT_TRUE(partial.complete());
    EXPECT_EQ(partial.address(), QString()) << "300 is no address byte";
}

// Each key is sent to whatever widget has the focus, so the test passes only if the window itself
// moves the focus from field to field on each dot.
TEST(IPWindow, typingADottedAddressMovesTheFocusAndEnablesOk)
{
    IPWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::scaled(5000)));
    window.field(0)->setFocus();
    // With every field empty the OK button starts disabled, and it turns on once the address is
    // whole.
    EXPECT_FALSE(window.okButton()->isEnabled());
    // Each key goes where the focus is, as it would for a person typing.
    for (const QChar c : QStringLiteral("192.168.1.20"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    // Reads the text of all kCount fields, so the spread over the fields can be compared with one
    // list.
    const auto fieldTexts = [&window] {
        QStringList texts;
        for (int i = 0; i < IPAddressFields::kCount; ++i)
            texts << window.field(i)->text();
        return texts;
    };
    EXPECT_EQ(fieldTexts(), QStringList({"192", "168", "1", "20"}));
    EXPECT_TRUE(window.okButton()->isEnabled());
    EXPECT_EQ(window.address(), "192.168.1.20");
}

// Typing "127" fills field 0 and moves the focus to field 1 by itself. A Tab pressed right after
// that automatic move is taken as the same move and does not skip on to field 2.
TEST(IPWindow, aTabAfterAFullFieldGoesToTheNextFieldOnly)
{
    IPWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::scaled(5000)));
    window.field(0)->setFocus();
    QTest::keyClicks(window.field(0), "127");
    EXPECT_TRUE(window.field(1)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(window.field(1)->hasFocus()) << "the Tab after the full field is the same move";
    // A one-digit entry is not full, so the Tab after it moves the focus normally, from field 1 to
    // field 2.
    QTest::keyClick(QApplication::focusWidget(), '0');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(window.field(2)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), '0');
    EXPECT_EQ(window.field(1)->text(), "0");
    EXPECT_EQ(window.field(2)->text(), "0");
}

// Alert::TestHook records each alert instead of showing it and answers from a queue. It is enabled
// and reset first so the count of shown alerts starts at zero.
TEST(IPWindow, returnWithAnIncompleteAddressSaysSoAndKeepsTheWindow)
{
    Alert::TestHook::enable();
    Alert::TestHook::reset();
    IPWindow window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testsupport::scaled(5000)));
    window.field(0)->setFocus();
    // Each key goes where the focus is, as it would for a person typing.
    const auto type = [](const QString& keys) {
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };
    // "127.0" fills only fields 0 and 1, so the Return that follows meets an incomplete address.
    type("127.0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The window stays open with result 0, which is not Accepted, and exactly one alert has been
    // recorded.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.result(), 0);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    EXPECT_EQ(Alert::TestHook::shown().first().messageText, "The address is incomplete.");

    // Typing on from where the focus was left completes the address. The next Return then accepts
    // and hides the window without a second alert.
    type(".0.1");
    EXPECT_EQ(window.address(), "127.0.0.1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(Alert::TestHook::shown().size(), 1);
    // Clears the recorded alerts so later tests do not see them.
    Alert::TestHook::reset();
}

// IPv6 forms such as "fe80::1" and "::1" are skipped, and the first dotted IPv4 address wins even
// when it is the loopback. A list with no IPv4 address gives an empty QString.
TEST(DeviceDiscovery, theFirstIPv4AddressIsTaken)
{
    EXPECT_EQ(DeviceDiscovery::firstIPv4Address({"fe80::1", "::1", "127.0.0.1", "10.0.0.2"}),
              "127.0.0.1");
    EXPECT_EQ(DeviceDiscovery::firstIPv4Address({"fe80::1"}), QString());
}

// In Fatal mode QAbstractItemModelTester stops the test at the first break of the model rules,
// including those checked while setBackups resets the rows.
TEST(BackupListModel, passesTheModelTester)
{
    BackupListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setBackups({{"/b/100", "100", BackupLocation::ThisComputer, false},
                      {"/b/200", "200", BackupLocation::ThisComputer, true}});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.data(model.index(0, 0)).toString().isEmpty());
}

// backupTitle reads the backup's name as seconds since the epoch. It gives the day, the full month
// name in the default locale, the year and a 24-hour time, so only the month word changes between
// the two locales.
TEST(BackupListModel, aBackupIsTitledWithItsDayMonthYearAndTime)
{
    const QDateTime when(QDate(2025, 2, 3), QTime(9, 7));
    const QString name = QString::number(when.toSecsSinceEpoch());
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(
        BackupListModel::backupTitle({"/b/" + name, name, BackupLocation::ThisComputer, false}),
        QStringLiteral("3 February 2025 09:07"));
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(
        BackupListModel::backupTitle({"/b/" + name, name, BackupLocation::ThisComputer, false}),
        QStringLiteral("3 Februar 2025 09:07"));
    // Puts back the system locale so the locale set here does not leak into later tests.
    QLocale::setDefault(QLocale::system());
}

// Each test gets the backup folders, a shown main window, recorded alerts and a front end whose
// hooks are answered by this fixture's fields. The fake discovery receives the browsed type and
// the delegate, and the tests call that delegate directly to stand for devices.
class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders are made before every test because commands list and write into them. One
        // test removes the backups folder on purpose.
        for (const QString& folder :
             {FolderPaths::databasesPath(), FolderPaths::modelsPath(),
              FolderPaths::thisComputerBackupsPath(), FolderPaths::deviceBackupsPath()})
            QDir().mkpath(folder);
        Alert::TestHook::enable();
        Alert::TestHook::reset();
        window.show();
        DeviceSyncFrontEnd::Hooks hooks;
        // The hooks read the fields when they are called, so a test sets databases or typedAddress
        // before the command that uses them.
        hooks.databasesList = [this] { return databases; };
        hooks.reloadDbArray = [this] { ++reloads; };
        // Records the number the front end passes and returns typedAddress, which stays empty
        // unless the test sets it.
        hooks.askAddress = [this](int userInfo) -> std::optional<QString> {
            askedFor = userInfo;
            return typedAddress;
        };
        frontEnd = std::make_unique<DeviceSyncFrontEnd>(&window, hooks);
        // startDiscovery hands the fake its delegate, and every discovery.delegate call in the
        // tests depends on it.
        frontEnd->startDiscovery(&discovery);
    }

    // A whole run against the test server: it ends, however slowly a busy machine runs it.
    bool waitForNoRun()
    {
        // Polls for up to 60000 ms until no run is active.
        return testsupport::waitUntil([this] { return !frontEnd->runActive(); }, 60000);
    }

    QMainWindow window;
    FakeDiscovery discovery;
    std::unique_ptr<DeviceSyncFrontEnd> frontEnd;
    QStringList databases;
    int reloads = 0;
    // -1 means the address prompt was never asked.
    int askedFor = -1;
    std::optional<QString> typedAddress;
};

// Only the first service found is held and sent to be resolved. A second one found while another
// is held is ignored, as the single entry in resolving shows. Removing the held service, or a
// failed resolve, clears it so the next service found is taken.
TEST_F(FrontEndTest, theFirstServiceFoundIsHeldAndResolved)
{
    EXPECT_EQ(discovery.browsedType, "_cdx._tcp.");
    const DiscoveredService first{"iPad", "_cdx._tcp", "local"};
    const DiscoveredService second{"iPhone", "_cdx._tcp", "local"};
    discovery.delegate->serviceFound(first);
    discovery.delegate->serviceFound(second);
    ASSERT_EQ(discovery.resolving.size(), 1);
    EXPECT_EQ(frontEnd->service(), first);
    discovery.delegate->serviceResolved(first, "127.0.0.1", 2121);
    EXPECT_EQ(frontEnd->serviceAddress(), "127.0.0.1");
    discovery.delegate->serviceRemoved(first);
    EXPECT_FALSE(frontEnd->service());
    discovery.delegate->serviceFound(second);
    EXPECT_EQ(frontEnd->service(), second);
    discovery.delegate->serviceNotResolved(second);
    EXPECT_FALSE(frontEnd->service());
}

TEST_F(FrontEndTest, aDeviceBackupThroughTheHeldServiceRunsBehindTheSheet)
{
    // deviceLayout gives the test FTP server the shape of a device. The password it expects is
    // stored in the settings that the front end reads when it logs in.
    FtpTestServer server({.deviceLayout = true});
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    Settings::instance().setValue(SettingsKey::SyncPassword, server.password());
    const DiscoveredService device{"iPhone", "_cdx._tcp", "local"};
    discovery.delegate->serviceFound(device);
    discovery.delegate->serviceResolved(device, "127.0.0.1", server.port());
    // A leftover "5_temp" folder is made before the run. The single entry in the device backups
    // folder afterwards shows that it does not remain as a second backup.
    QDir().mkpath(FolderPaths::deviceBackupsPath() + "/5_temp");

    // pushAnswer queues the button index that the next alert returns, here 0 for the first button.
    Alert::TestHook::pushAnswer(0); // "Backup"
    frontEnd->backupDeviceNow();
    ASSERT_TRUE(frontEnd->runActive());
    EXPECT_TRUE(QuitRefusalRegistry::instance().isBusy());
    // Every command while the run is active does nothing.
    SyncManager* running = frontEnd->syncManager();
    frontEnd->backupNow();
    frontEnd->restoreNow();
    EXPECT_EQ(frontEnd->syncManager(), running);
    ASSERT_TRUE(waitForNoRun());
    EXPECT_FALSE(QuitRefusalRegistry::instance().isBusy());
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    // Exactly two alerts appear: the choice of action and the result of the run.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].messageText, "Sync with Cardexo for iOS");
    EXPECT_EQ(shown[0].buttons, QStringList({"Backup", "Cardexo for iOS", "Cancel"}));
    EXPECT_EQ(shown[1].messageText, "Backup successful.") << shown[1].informativeText.toStdString();
    const QStringList backups =
        QDir(FolderPaths::deviceBackupsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(backups.size(), 1) << backups.join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(FolderPaths::deviceBackupsPath() + "/" + backups.first() +
                                  "/Books.cardexo/database.db"));
}

// The whole backups folder is removed before the backup. Afterwards both the folder for this
// computer's backups and the device backups folder exist again.
TEST_F(FrontEndTest, aBackupHereMakesAgainTheBackupsFolderAFileManagerRemoved)
{
    syncmanagertest::makeBundle(FolderPaths::databasesPath(), "Books.cardexo", {"Ann"});
    databases = {"Books.cardexo"};
    ASSERT_TRUE(QDir(FolderPaths::backupsPath()).removeRecursively());
    frontEnd->backupNow();
    ASSERT_TRUE(waitForNoRun());
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().messageText, "Backup successful.")
        << shown.last().informativeText.toStdString();
    const QStringList backups =
        QDir(FolderPaths::thisComputerBackupsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(backups.size(), 1) << backups.join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(FolderPaths::thisComputerBackupsPath() + "/" + backups.first() +
                                  "/Books.cardexo/database.db"));
    EXPECT_TRUE(QFileInfo(FolderPaths::deviceBackupsPath()).isDir());
}

TEST_F(FrontEndTest, theCompanionButtonAndCannotConnectsHelpOpenTheirPages)
{
    WebAddress::TestHook::enable();
    WebAddress::TestHook::reset();
    Settings::instance().setValue(SettingsKey::CompanionPageURL, "https://example.com/ios");
    Settings::instance().setValue(SettingsKey::HelpPageURL, "https://example.com/help");
    // Answer 1 picks the companion button in each of the three device commands. Each one opens the
    // companion page, and none of them starts a run.
    for (const auto command : {&DeviceSyncFrontEnd::syncNow, &DeviceSyncFrontEnd::backupDeviceNow,
                               &DeviceSyncFrontEnd::restoreDeviceNow}) {
        Alert::TestHook::pushAnswer(1); // "Cardexo for iOS"
        (frontEnd.get()->*command)();
    }
    EXPECT_EQ(WebAddress::TestHook::opened(),
              QList<QUrl>(3, QUrl(QStringLiteral("https://example.com/ios"))));
    EXPECT_FALSE(frontEnd->runActive());

    WebAddress::TestHook::reset();
    Alert::TestHook::reset();
    // No service is held in this test, so after "Sync" the front end shows "Cannot connect". That
    // alert carries a help callback, which is called directly here and opens the help page.
    Alert::TestHook::pushAnswer(0); // "Sync"
    Alert::TestHook::pushAnswer(1); // "OK" in "Cannot connect"
    frontEnd->syncNow();
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].messageText, "Cannot connect");
    ASSERT_TRUE(shown[1].help);
    shown[1].help();
    EXPECT_EQ(WebAddress::TestHook::opened(),
              QList<QUrl>{QUrl(QStringLiteral("https://example.com/help"))});
}

// With no service held, answering the second alert with 1 ends the command without asking for an
// address and without a run.
TEST_F(FrontEndTest, withoutAServiceTheTypedAddressIsUsedOnThePort4321)
{
    Alert::TestHook::pushAnswer(0); // "Restore"
    Alert::TestHook::pushAnswer(1); // "Cancel" in "Cannot connect"
    frontEnd->restoreDeviceNow();
    EXPECT_EQ(askedFor, -1);
    EXPECT_FALSE(frontEnd->runActive());

    typedAddress = QStringLiteral("127.0.0.1");
    Alert::TestHook::pushAnswer(0);
    // Answer 0 in "Cannot connect" asks for an address, and the front end passes 2 to the prompt.
    // The typed loopback address is then used on port 4321, so the run starts and ends with
    // "Connection error".
    Alert::TestHook::pushAnswer(0); // "Enter iOS device IP"
    frontEnd->restoreDeviceNow();
    EXPECT_EQ(askedFor, 2);
    ASSERT_TRUE(waitForNoRun()); // nothing listens on 4321 here: the connection fails
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_GE(shown.size(), 5);
    EXPECT_EQ(shown[1].messageText, "Cannot connect");
    // The informative text for a restore ends with a hint on restoring only this computer's
    // databases.
    EXPECT_TRUE(shown[1].informativeText.endsWith(
        "To restore only the databases of this computer just press Restore."));
    EXPECT_EQ(shown.last().messageText, "Connection error");
}

TEST_F(FrontEndTest, aRestoreHereThroughTheSheetReloadsTheLibrary)
{
    // A backup named "100" with one bundle is the only row that the restore view should list.
    const QString backup = FolderPaths::thisComputerBackupsPath() + "/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/A.cardexo/database.db", "a"));
    frontEnd->restoreNow();
    SyncSheet* sheet = frontEnd->sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testsupport::waitUntil([sheet] { return sheet->showingRestoreView(); }));
    EXPECT_EQ(sheet->backupsTable()->model()->rowCount(), 1);
    EXPECT_FALSE(sheet->restoreTemplates()->isEnabled());
    // The answer is queued before the click because the warning appears only when the sheet's
    // button is pressed.
    Alert::TestHook::pushAnswer(0); // "Restore" in the warning
    QTest::mouseClick(sheet->manageBackupButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForNoRun());
    // A successful restore calls reloadDbArray exactly once and copies the backed-up bundle into
    // the databases folder.
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(QFileInfo::exists(FolderPaths::databasesPath() + "/A.cardexo/database.db"));
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].informativeText, "All databases will be replaced with the backed-up ones");
    EXPECT_EQ(shown[1].messageText, "Restore successful.");
}

TEST_F(FrontEndTest, deletingBackupsStartsWithNoneChosenAndAsksWithCancelAsTheDefault)
{
    for (const char* name : {"/100", "/200"})
        ASSERT_TRUE(DeviceTree::writeFile(
            FolderPaths::thisComputerBackupsPath() + name + "/A.cardexo/database.db", "a"));
    frontEnd->deleteNow();
    SyncSheet* sheet = frontEnd->sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testsupport::waitUntil([sheet] { return sheet->showingRestoreView(); }));
    // The sheet is sized and shown so that widget positions are real for the overlap check further
    // down.
    sheet->resize(520, 360);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, testsupport::scaled(5000)));
    QTableView* table = sheet->backupsTable();
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    // Nothing is selected at first, and the delete button stays disabled until a row is chosen.
    EXPECT_FALSE(sheet->manageBackupButton()->isEnabled());

    table->selectRow(1);
    Alert::TestHook::pushAnswer(1); // "Cancel"
    QTest::mouseClick(sheet->manageBackupButton(), Qt::LeftButton);
    ASSERT_EQ(Alert::TestHook::shown().size(), 1);
    const AlertRequest confirm = Alert::TestHook::shown().first();
    EXPECT_EQ(confirm.buttons, QStringList({"Delete", "Cancel"}));
    // Cancel is button 1 and is the default, so dismissing the confirmation deletes nothing and
    // both folders remain.
    EXPECT_EQ(confirm.defaultButton, 1);
    EXPECT_EQ(QDir(FolderPaths::thisComputerBackupsPath())
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              2);

    // The Details list leaves every button of the sheet uncovered.
    QTest::mouseClick(sheet->detailsButton(), Qt::LeftButton);
    // Searches the sheet's children for a visible top-level widget of popup type, which the
    // Details button opens.
    QWidget* popup = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->isWindow() && w->windowType() == Qt::Popup && w->isVisible())
                popup = w;
        return popup != nullptr;
    }));
    // Both rectangles are in global coordinates. Buttons that are hidden or that belong to another
    // window are skipped.
    const QRect covered(popup->mapToGlobal(QPoint(0, 0)), popup->size());
    for (const QPushButton* button : sheet->findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->window() != sheet)
            continue;
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(covered.intersects(place)) << button->text().toStdString();
    }
    // The popup is closed so the next click reaches the sheet.
    popup->close();

    Alert::TestHook::pushAnswer(0); // "Delete"
    QTest::mouseClick(sheet->manageBackupButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForNoRun());
    // Only "100" remains, which shows that row 1 of the table held backup "200".
    EXPECT_EQ(
        QDir(FolderPaths::thisComputerBackupsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList{"100"});
}

TEST_F(FrontEndTest, aCloudFolderRestoreThroughTheSheetTakesTheFoldersBackup)
{
    // The temporary folder stands for the cloud drive. Its backups are read from
    // "Documents/Backups" under it.
    QTemporaryDir drive;
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
    const QString backup = drive.path() + "/Documents/Backups/100";
    ASSERT_TRUE(DeviceTree::writeFile(backup + "/A.cardexo/database.db", "a"));
    // An existing "Old" bundle is placed first, so the single "A.cardexo" left afterwards shows
    // that the restore replaces the databases rather than adding to them.
    ASSERT_TRUE(
        DeviceTree::writeFile(FolderPaths::databasesPath() + "/Old.cardexo/database.db", "old"));
    Alert::TestHook::pushAnswer(0); // "Restore" in the warning
    frontEnd->restoreFromCloudFolder();
    SyncSheet* sheet = frontEnd->sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testsupport::waitUntil([sheet] { return sheet->showingRestoreView(); }));
    EXPECT_EQ(sheet->backupsTable()->model()->rowCount(), 1);
    QTest::mouseClick(sheet->manageBackupButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForNoRun());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(QDir(FolderPaths::databasesPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"A.cardexo"});
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].messageText, "Restore successful.");
    // Removes the cloud drive setting so later tests do not read a folder that no longer exists.
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
}

} // namespace

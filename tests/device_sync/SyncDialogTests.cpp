// The sync run's views under the offscreen platform, driven with QTest, and a whole sync
// started from the front end and answered through its sheet.
#include "Alert.h"
#include "DBManager.h"
#include "DeviceSyncCommands.h"
#include "DeviceSyncFrontEnd.h"
#include "FakeDiscovery.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "FtpTestServer.h"
#include "MenuCommandTag.h"
#include "RecordPopOver.h"
#include "ReviewConflictView.h"
#include "SelectionBox.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "StoreFixture.h"
#include "StructureConflictView.h"
#include "SyncManager.h"
#include "SyncSheet.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The sheet's table model is filled from the entries passed to showSyncTable. The tester, set to
// Fatal, checks the model on every signal it sends, so a broken model aborts the test during the
// setData calls below.
TEST(SyncTableModel, tickingEnablesSyncAndPassesTheModelTester)
{
    SyncSheet sheet(nullptr);
    auto* model = static_cast<SyncTableModel*>(sheet.syncTable()->model());
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The name set here is the one the first column uses in "Copy to iOS device".
    sheet.setOtherSide("iOS device");
    // Only the middle entry comes ticked. That is why Sync starts enabled, and why unticking that
    // entry leaves nothing ticked.
    sheet.showSyncTable({{"Books.cardexo", "Books.cardexo", SyncListEntry::HereOnly, false},
                         {"My.Films.cardexo", "My.Films.cardexo", SyncListEntry::BothSides, true},
                         {"Notes.cardexo", "Notes.cardexo", SyncListEntry::OtherOnly, false}});
    EXPECT_EQ(sheet.currentPage(), "syncTable");
    // Column 1 drops only the final ".cardexo": "My.Films.cardexo" shows as "My.Films", and the
    // inner dot stays.
    EXPECT_EQ(model->index(1, 1).data().toString(), "My.Films");
    // Beside each tick box: what the sync does to that database.
    EXPECT_EQ(model->index(0, 0).data().toString(), "Copy to iOS device");
    EXPECT_EQ(model->index(1, 0).data().toString(), "Merge");
    EXPECT_EQ(model->index(2, 0).data().toString(), "Copy to this computer");
    EXPECT_TRUE(sheet.syncButton()->isEnabled());
    // setData returns true when the model accepts the check state. The button follows at once,
    // with no event loop needed.
    ASSERT_TRUE(model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(sheet.syncButton()->isEnabled()) << "no database ticked";
    ASSERT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(sheet.syncButton()->isEnabled());
    // The tick is written back into the entry the model holds, not only shown.
    EXPECT_TRUE(model->entries().at(0).checked);
}

// Each button answers through the answered signal. OK answers with whichever box is selected, so
// clicking OK twice gives two different answers.
TEST(StructureConflictView, theButtonsAnswerWithTheSelectedBox)
{
    StructureConflictView view;
    view.resize(600, 400);
    // The view's own show(here, other, name) hides QWidget::show, so the base is named to put the
    // widget on screen.
    view.QWidget::show();
    // The second row holds two fields, which the list joins into one item with "   |   " between
    // them.
    const QList<StructureRow> here{{{"SmallTextField", "Name"}},
                                   {{"DateField", "Born"}, {"NumberField", "Age"}}};
    const QList<StructureRow> other{{{"SmallTextField", "Name"}}};
    QList<StructureChoice> answers;
    QObject::connect(&view, &StructureConflictView::answered,
                     [&](StructureChoice c) { answers << c; });
    view.show(here, other, "Contacts");
    // The database name appears in curly quotes in the title.
    EXPECT_TRUE(view.title()->text().contains("“Contacts”"));
    EXPECT_EQ(view.hereList()->count(), 2);
    EXPECT_EQ(view.hereList()->item(1)->text(), "Born   |   Age");
    EXPECT_FALSE(view.hereList()->item(0)->icon().isNull());
    // The box for this computer starts selected, so the first OK answers KeepThisComputer.
    EXPECT_TRUE(view.hereBox()->selected());
    QTest::mouseClick(view.okButton(), Qt::LeftButton);
    // The click lands 5 pixels inside the other box. Selecting it clears the here box, so the two
    // boxes act as one choice.
    QTest::mouseClick(view.otherBox(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view.otherBox()->selected());
    EXPECT_FALSE(view.hereBox()->selected());
    QTest::mouseClick(view.okButton(), Qt::LeftButton);
    QTest::mouseClick(view.otherStructureButton(), Qt::LeftButton);
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    // The answers arrive in click order: OK, OK, other structure, Cancel.
    EXPECT_EQ(answers,
              (QList<StructureChoice>{StructureChoice::KeepThisComputer, StructureChoice::KeepOther,
                                      StructureChoice::TakeOther, StructureChoice::Skip}));
}

// The review holds one pair, three records only here and one only on the other side. The view
// edits the review it is shown in place, so the test reads the selection straight from the review.
TEST(ReviewConflictView, anAltClickSetsTheWholeColumnAndOkAnswers)
{
    MergeReview review;
    review.databaseName = "Contacts";
    review.pairs = {{{"m", 1, "d", true}, {"o", 7, "d", false}}};
    review.hereOnly = {{"a", 2, "d", true}, {"b", 3, "d", true}, {"c", 4, "d", true}};
    review.otherOnly = {{"x", 9, "d", false}};
    ReviewConflictView view;
    view.resize(800, 600);
    view.QWidget::show();
    // The window must be exposed before visualRect returns real cells for the clicks to hit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, testsupport::scaled(5000)));
    view.show(&review);
    QAbstractItemModelTester check(view.hereTable()->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checkPairs(view.pairTable()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester checkOther(view.otherTable()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);

    QTableView* table = view.hereTable();
    // The click goes 12 pixels into column 0 of the row, where the tick box is drawn.
    const auto clickBox = [table](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          QPoint(cell.left() + 12, cell.center().y()));
    };
    // A plain click toggles only row 1, from ticked to unticked, and leaves row 0 ticked.
    clickBox(1, {});
    EXPECT_FALSE(review.hereOnly[1].selected);
    EXPECT_TRUE(review.hereOnly[0].selected);
    // An Alt-click gives every row of the column the new state of the clicked row. Row 0 goes from
    // ticked to unticked, so all three here-only rows end unticked.
    clickBox(0, Qt::AltModifier);
    for (const RecordPoster& row : review.hereOnly)
        EXPECT_FALSE(row.selected) << row.text.toStdString();
    EXPECT_FALSE(review.otherOnly[0].selected) << "another table is not touched";

    // The pair's two boxes are independent.
    static_cast<ReviewTableModel*>(view.pairTable()->model())->setKeep(0, 4, true, false);
    // The other side's box started unticked. After setKeep both boxes of the pair are ticked, so
    // setting one did not clear the other.
    EXPECT_TRUE(review.pairs[0].here.selected);
    EXPECT_TRUE(review.pairs[0].other.selected);

    // OK emits answered(true). The lambda holds a reference to a local, which is fine because the
    // view dies before it.
    bool answer = false;
    QObject::connect(&view, &ReviewConflictView::answered, [&](bool keep) { answer = keep; });
    QTest::mouseClick(view.okButton(), Qt::LeftButton);
    EXPECT_TRUE(answer);
}

// The conflict table lists the pair in row 0 and the smart group in row 1. The group starts with
// the other side's version chosen.
TEST(ReviewConflictView, aSmartGroupChangedOnBothSidesKeepsOneVersionClickedInTheConflicts)
{
    MergeReview review;
    review.databaseName = "Contacts";
    review.pairs = {{{"m", 1, "d", true}, {"o", 7, "d", true}, true, {}}};
    review.smartGroups = {
        {"Busy", {"Busy: 2 rules", 0, "d", false}, {"Busy: 1 rule", 0, "d", true}}};
    ReviewConflictView view;
    view.resize(800, 600);
    view.QWidget::show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, testsupport::scaled(5000)));
    view.show(&review);
    QAbstractItemModelTester check(view.conflictTable()->model(),
                                   QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The conflict box is shown only because there is something in conflict. isVisible needs the
    // shown window above.
    ASSERT_TRUE(view.conflictBox()->isVisible());
    QTableView* table = view.conflictTable();
    ASSERT_EQ(table->model()->rowCount(), 2);
    // Column 1 of the group's row shows this computer's version text.
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), QStringLiteral("Busy: 2 rules"));
    // A group has no record to show.
    EXPECT_FALSE(table->model()->index(1, ReviewTableModel::kMoreColumn).data().isValid());

    // The first click moves the choice to this computer's version. The second click moves it back,
    // so the group always keeps exactly one version.
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 12, cell.center().y()));
    EXPECT_TRUE(review.smartGroups[0].here.selected);
    EXPECT_FALSE(review.smartGroups[0].other.selected) << "one version, never both";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 12, cell.center().y()));
    EXPECT_FALSE(review.smartGroups[0].here.selected);
    EXPECT_TRUE(review.smartGroups[0].other.selected) << "never none";
    // Clicking the group's row leaves the pair in row 0 as it was, with both sides kept.
    EXPECT_TRUE(review.pairs[0].here.selected && review.pairs[0].other.selected);
}

TEST(RecordPopOver, showsEachTypeAsText)
{
    // Twenty days plus one hour in seconds, 1731600. It is passed as the current time for values
    // that need today's date.
    const double now = 20 * 86400 + 3600;
    FieldDefinition choose{5, "Kind", FieldType::Choose, QVariantList{"Cat", "Dog"}};
    const struct {
        FieldDefinition field;
        QVariant value;
        QString shown;
    } cases[] = {
        {{1, "Name", FieldType::Main}, "Ann", "Ann"},
        {{2, "Secret", FieldType::Password}, QVariantMap{{"t", "pw"}, {"s", false}}, "•••••"},
        {{2, "Secret", FieldType::Password}, QVariantMap{{"t", ""}, {"s", false}}, ""},
        {{3, "Done", FieldType::Checkbox}, 1, "YES"},
        {{3, "Done", FieldType::Checkbox}, 0, "NO"},
        {{4, "Line", FieldType::Separator}, "", "--------"},
        {choose, 1, "Dog"},
        {choose, -1, ""},
        {{6, "Photo", FieldType::Image}, 12, ""},
        {{7, "Sum", FieldType::Calculation}, "-3", "-3"},
        {{8, "Day", FieldType::Date}, "", ""},
        {{9, "At", FieldType::DateTime}, QVariantList{"", ""}, ""},
    };
    // Each failure names the field and the value, so a failing case can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(RecordPopOver::valueText(c.field, c.value, now), c.shown)
            << c.field.name.toStdString() << " " << c.value.toString().toStdString();
    // An empty date part takes today's date with the stored time.
    const QString timeOnly =
        RecordPopOver::valueText({9, "At", FieldType::DateTime}, QVariantList{"", "7200"}, now);
    EXPECT_FALSE(timeOnly.isEmpty());
}

TEST(DeviceSyncCommands, theSyncCommandIsOffered)
{
    QMainWindow window;
    // The hooks are empty and discovery is faked, so no device needs to be present for the command
    // to be validated.
    DeviceSyncCommands commands(&window, {}, std::make_unique<FakeDiscovery>());
    QAction action;
    EXPECT_TRUE(commands.validate(MenuSyncWithDevice, action));
}

// Saves the widget as a picture in $CARDEXO_SCREENSHOT_DIR when that is set.
void screenshot(QWidget* widget, const QString& name)
{
    // With the variable unset nothing is saved, so runs without it only exercise the code path.
    const QString folder = qEnvironmentVariable("CARDEXO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget->grab().save(folder + "/" + name + ".png");
}

// A bundle is a folder holding an images folder and database.db copied from the None template. The
// copy is made readable and writable by its owner so the sync can write it. ASSERT_TRUE needs this
// function to return void, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop on a failed copy.
void makeEmptyBundle(const QString& bundle)
{
    QDir().mkpath(bundle + "/images");
    ASSERT_TRUE(QFile::copy(CARDEXO_TEMPLATES_DIR "/None.db", bundle + "/database.db"));
    QFile(bundle + "/database.db").setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Each step of a run names itself in the sheet, whole, short or long; the sheet stays as it is.
TEST(SyncSheet, eachStepsTitleIsShownWholeInTheSheet)
{
    QMainWindow window;
    window.resize(900, 640);
    window.show();
    SyncSheet sheet(&window);
    sheet.showProgress("Connecting…");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, testsupport::scaled(5000)));
    // Pending layout events are handled first, so the size recorded is the sheet's settled size.
    QCoreApplication::processEvents();
    const QSize first = sheet.size();
    const QLabel* title = sheet.progressTitle();
    // The middle title is about 450 characters long, with 90 repeats of "word ", so it must wrap
    // over many lines.
    for (const QString& step :
         {QString("Gathering info on database “Contacts”…"),
          QString("Syncing database “%1”…").arg(QString("word ").repeated(90)),
          QString("Finishing…")}) {
        sheet.showProgress(step);
        QCoreApplication::processEvents();
        EXPECT_EQ(title->text(), step);
        EXPECT_EQ(sheet.size(), first) << step.toStdString();
        // The label is at least as tall as its wrapped text needs at its width, so the title is
        // shown whole and not cut off.
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << step.toStdString();
        EXPECT_EQ(sheet.currentPage(), "progress");
    }
}

// At quit the main window goes before the device sync's front end; the sheet of a run still
// under way went with that window, and the front end must not delete it a second time.
TEST(FrontEndSync, aSheetGoneWithTheMainWindowIsNotDeletedAgain)
{
    // The window is made with new so the test can delete it before the front end, in the order a
    // quit uses.
    auto* window = new QMainWindow;
    window->show();
    DeviceSyncFrontEnd::Hooks hooks;
    hooks.databasesList = [] { return QStringList{}; };
    auto frontEnd = std::make_unique<DeviceSyncFrontEnd>(window, hooks);
    frontEnd->deleteNow(); // the list of backups waits for a choice
    ASSERT_TRUE(frontEnd->runActive());
    // The QPointer becomes null when the sheet is destroyed along with its parent window. That
    // shows the sheet went with the window.
    const QPointer<SyncSheet> sheet = frontEnd->sheet();
    ASSERT_FALSE(sheet.isNull());
    delete window;
    EXPECT_TRUE(sheet.isNull());
    // The front end is destroyed after its sheet is already gone. Deleting it must not touch the
    // sheet again.
    frontEnd.reset();
}

TEST(FrontEndSync, theCloudSyncCommandRunsBehindTheSheetAndNamesTheOtherSideTheCloudFolder)
{
    for (const QString& folder : {FolderPaths::databasesPath(), FolderPaths::modelsPath()})
        QDir().mkpath(folder);
    Alert::TestHook::enable();
    Alert::TestHook::reset();
    Settings::instance().setValue(SettingsKey::Backup, 0);
    QTemporaryDir drive;
    Settings::instance().setValue(SettingsKey::CloudDriveFolder, drive.path());
    const QString sync = drive.path() + "/Documents/Sync";
    // Alpha is only here, Beta only in the cloud folder, and Contacts is on both sides. That gives
    // the three rows checked below.
    ASSERT_NO_FATAL_FAILURE(makeEmptyBundle(FolderPaths::databasesPath() + "/Alpha.cardexo"));
    ASSERT_NO_FATAL_FAILURE(makeEmptyBundle(FolderPaths::databasesPath() + "/Contacts.cardexo"));
    ASSERT_NO_FATAL_FAILURE(makeEmptyBundle(sync + "/Beta.cardexo"));
    ASSERT_NO_FATAL_FAILURE(makeEmptyBundle(sync + "/Contacts.cardexo"));
    const struct {
        QString folder;
        QString text;
        double created;
    } records[] = {{FolderPaths::databasesPath(), "Anna", 100}, {sync, "Bruno", 200}};
    for (const auto& record : records) {
        DBManager db;
        ASSERT_TRUE(db.openDB(record.folder + "/Contacts.cardexo"));
        ASSERT_TRUE(db.datesAndIcon().createGeneralInfoTable());
        ASSERT_GT(db.records().addRecordToDb(
                      storetest::recordFor(db, {{1, record.text}}, record.created, record.created)),
                  0);
    }

    QMainWindow window;
    window.resize(900, 640);
    window.show();
    int reloads = 0;
    DeviceSyncFrontEnd::Hooks hooks;
    hooks.databasesList = [] { return QStringList{"Alpha.cardexo", "Contacts.cardexo"}; };
    hooks.reloadDbArray = [&reloads] { ++reloads; };
    hooks.emptyTemplatePath = [] { return QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db"); };
    DeviceSyncCommands commands(&window, hooks, std::make_unique<FakeDiscovery>());
    QAction action;
    // The cloud command is offered even with discovery faked, since it needs no device.
    EXPECT_TRUE(commands.validate(MenuSyncWithCloudFolder, action));
    commands.perform(MenuSyncWithCloudFolder);
    DeviceSyncFrontEnd& frontEnd = commands.frontEnd();
    ASSERT_TRUE(frontEnd.runActive());
    EXPECT_EQ(frontEnd.syncManager()->syncLocation(), SyncManager::SyncLocation::CloudFolder);
    SyncSheet* sheet = frontEnd.sheet();
    // The run works behind the sheet. The test waits up to 15000 ms, scaled by waitUntil, for the
    // sheet to reach the table page.
    ASSERT_TRUE(
        testsupport::waitUntil([sheet] { return sheet->currentPage() == "syncTable"; }, 15000));
    QTableView* table = sheet->syncTable();
    ASSERT_EQ(table->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        table->model()->setData(table->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    screenshot(sheet, "cloud-sync-table");
    QTest::mouseClick(sheet->syncButton(), Qt::LeftButton);

    // Never synced, each side has a record the other lacks: the review names the folder.
    ASSERT_TRUE(
        testsupport::waitUntil([sheet] { return sheet->currentPage() == "review"; }, 15000));
    ReviewConflictView* review = sheet->reviewView();
    EXPECT_EQ(review->otherTable()->model()->headerData(1, Qt::Horizontal).toString(),
              "Cloud Folder");
    // Column 5 of the pair table is the other side's column and carries the folder's name.
    EXPECT_EQ(review->pairTable()->model()->headerData(5, Qt::Horizontal).toString(),
              "Cloud Folder");
    QStringList labels;
    for (const QLabel* label : review->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Only on Cloud Folder:")) << labels.join(" | ").toStdString();
    screenshot(sheet, "cloud-sync-review");
    QTest::mouseClick(review->okButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !frontEnd.runActive(); }, 15000));

    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].messageText, "Sync successful.");
    // The database list is reloaded once, after the run, and only one alert is shown: the success.
    EXPECT_EQ(reloads, 1);
    // Every bundle ends on both sides: Alpha copied to the folder, Beta copied here, and Contacts
    // merged.
    for (const QString name : {"Alpha.cardexo", "Beta.cardexo", "Contacts.cardexo"}) {
        EXPECT_TRUE(QFileInfo::exists(sync + "/" + name + "/database.db")) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(FolderPaths::databasesPath() + "/" + name + "/database.db"))
            << name.toStdString();
    }
    // The setting is removed so later tests do not sync against this temporary folder, which is
    // gone after the test.
    Settings::instance().remove(SettingsKey::CloudDriveFolder);
}

TEST(FrontEndSync, aSyncThroughTheHeldServiceIsAnsweredInItsSheet)
{
    for (const QString& folder : {FolderPaths::databasesPath(), FolderPaths::modelsPath()})
        QDir().mkpath(folder);
    Alert::TestHook::enable();
    Alert::TestHook::reset();
    FtpTestServer server;
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    // The sync logs in with the password stored in the settings, so it must match the server's.
    Settings::instance().setValue(SettingsKey::SyncPassword, server.password());
    Settings::instance().setValue(SettingsKey::Backup, 0);
    const QString bundle = FolderPaths::databasesPath() + "/Alpha.cardexo";
    QDir().mkpath(bundle + "/images");
    ASSERT_TRUE(QFile::copy(CARDEXO_TEMPLATES_DIR "/None.db", bundle + "/database.db"));
    QFile(bundle + "/database.db").setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QMainWindow window;
    window.show();
    FakeDiscovery discovery;
    int reloads = 0;
    DeviceSyncFrontEnd::Hooks hooks;
    hooks.databasesList = [] { return QStringList{"Alpha.cardexo"}; };
    hooks.reloadDbArray = [&reloads] { ++reloads; };
    hooks.emptyTemplatePath = [] { return QStringLiteral(CARDEXO_TEMPLATES_DIR "/None.db"); };
    DeviceSyncFrontEnd frontEnd(&window, hooks);
    frontEnd.startDiscovery(&discovery);
    const DiscoveredService device{"iPhone", "_cdx._tcp", "local"};
    // The service has to be both found and resolved before the front end has an address to sync
    // with.
    discovery.delegate->serviceFound(device);
    discovery.delegate->serviceResolved(device, "127.0.0.1", server.port());

    // The answer is queued before syncNow, whose first alert offers Sync, Cardexo for iOS and
    // Cancel. Index 0 picks Sync.
    Alert::TestHook::pushAnswer(0); // "Sync"
    frontEnd.syncNow();
    ASSERT_TRUE(frontEnd.runActive());
    SyncSheet* sheet = frontEnd.sheet();
    ASSERT_TRUE(
        testsupport::waitUntil([sheet] { return sheet->currentPage() == "syncTable"; }, 15000));
    // The table comes with no row ticked, so Sync stays off until one is ticked.
    EXPECT_FALSE(sheet->syncButton()->isEnabled());
    QTableView* table = sheet->syncTable();
    table->model()->setData(table->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QTest::mouseClick(sheet->syncButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !frontEnd.runActive(); }, 15000));
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    // Two alerts are shown: the prompt answered above, then the success message.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].messageText, "Sync with an iOS device");
    EXPECT_EQ(shown[0].buttons, QStringList({"Sync", "Cardexo for iOS", "Cancel"}));
    EXPECT_EQ(shown[1].messageText, "Sync successful.");
    EXPECT_EQ(reloads, 1);
    // Alpha existed only here, so it was copied to the server's root folder.
    EXPECT_TRUE(QFileInfo::exists(server.root() + "/Alpha.cardexo/database.db"));
}

} // namespace

// Creating, renaming, deleting and duplicating databases, their icon and their reset, through
// the library controller over a temporary data folder.
#include "LibraryTestSupport.h"
#include "NotificationNames.h"
#include "TemplateTestSupport.h"
#include "TestSupport.h"

#include "DBList.h"
#include "DatabaseNames.h"
#include "LibraryBundles.h"
#include "NewDBController.h"
#include "OpenSectionController.h"
#include "RecoverDBController.h"
#include "StandardIconPicker.h"
#include "TemplateFile.h"
#include "TemplateLibrary.h"
#include "TemplateList.h"

#include "Alert.h"
#include "Artwork.h"
#include "DBManager.h"
#include "DBWindow.h"
#include "DBWindowManager.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "SQLiteHelper.h"
#include "Settings.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using librarytest::folderEntries;
using librarytest::makeBundle;
using templatetest::firstValue;

namespace {

// Drives the library controller through creating, renaming, duplicating, deleting, icon changes
// and resets. Each case checks results in three places: the bundles on disk, the sorted list of
// names, and the alerts recorded by Alert::TestHook. SetUp resets the folder, templates, sort
// setting and alert record before it builds the controller, so the controller starts over that
// state. Questions are answered by calling pushAnswer before the call that asks them. TearDown
// waits for window loads, destroys the controller, then flushes deferred deletions until no
// DBWindow remains, so no window outlives its case.
class DatabaseCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each case gets its folder from freshDatabasesFolder and expects it to hold only what the
        // case makes, since several checks compare folderEntries with exact lists or with an empty
        // one.
        folder = librarytest::freshDatabasesFolder();
        models = templatetest::useBuiltTemplates();
        // Dropping the saved sort choice keeps list order, such as the check on library().at(0),
        // from depending on what an earlier case stored.
        Settings::instance().remove("Sorting");
        // Clears the alert record so checks like shownAlerts().isEmpty() see only this case's
        // alerts.
        Alert::TestHook::reset();
        // With no animation or finishing pause, view changes and the reset sheet's close complete
        // within the cases' own waits.
        NavigationController::setAnimationDuration(0);
        RecoverDBController::setFinishPause(0);
        window.resize(900, 600);
        controller = std::make_unique<OpenSectionController>(&window, nullptr);
        window.show();
        // shown() finds sheets by isVisible(), which only becomes true once the window is really
        // on screen, so the case waits for that first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    }

    // Order matters: pending loads finish before the controller goes, and only then are the
    // windows' deferred deletions flushed.
    void TearDown() override
    {
        waitForLoads();
        controller.reset();
        EXPECT_TRUE(testsupport::waitUntil([] {
            // Windows are deleted through posted DeferredDelete events, which no event loop
            // delivers here, so each poll sends them by hand until DBWindow::allWindows() is empty
            // or the wait runs out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return DBWindow::allWindows().isEmpty();
        }));
    }

    void waitForLoads() const
    {
        // Loads run off the main thread, so this polls the running count for up to 10000 rather
        // than the default wait.
        EXPECT_TRUE(
            testsupport::waitUntil([] { return DBWindowManager::runningLoads() == 0; }, 10000));
    }

    DBEntry* entry(const QString& name) const { return controller->entryNamed(name); }
    QString bundle(const QString& name) const { return QDir(folder).filePath(name); }
    // Sorting makes comparisons independent of the controller's display order. QStringList::sort
    // compares code points, so "Contacts 1.cardexo" comes before "Contacts.cardexo" because a
    // space sorts below a dot.
    QStringList listed() const
    {
        QStringList names = controller->databasesList();
        names.sort();
        return names;
    }
    // Calls last() on the recorded list, so it needs at least one alert; call it only after an
    // action that shows one.
    AlertRequest lastAlert() const { return shownAlerts().last(); }
    static QList<AlertRequest> shownAlerts() { return Alert::TestHook::shown(); }

    // A database made from a built-in template, listed.
    DBEntry* create(const QString& templateName)
    {
        // "None" stands for the empty database rather than a built-in template file of that name.
        controller->bundles().createNewDatabaseWithTemplate(
            templateName == QLatin1String("None") ? TemplateLibrary::emptyDatabasePath()
                                                  : TemplateLibrary::builtInPath(templateName));
        // The new database is taken to be the selected entry. It is null when creation failed, and
        // then the picture wait is skipped and null is returned.
        DBEntry* made = controller->selectedEntry();
        // Its pictures are read on a worker.
        EXPECT_TRUE(!made || testsupport::waitUntil([made] { return made->picturesLoaded; }));
        return made;
    }

    DBWindowManager* open(DBEntry* e)
    {
        // Returns the entry's manager, which can still be null or unloaded if the wait timed out;
        // the EXPECT only records that failure.
        controller->openDB(e);
        waitForLoads();
        EXPECT_TRUE(testsupport::waitUntil([e] { return e->manager && e->manager->isLoaded(); }));
        return e->manager;
    }

    // The sheets on the library window that are up now.
    template <typename Sheet> Sheet* shown() const
    {
        // Takes the first visible sheet of that type, so a dismissed sheet that has not been
        // deleted yet is passed over.
        for (Sheet* sheet : window.findChildren<Sheet*>()) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }
    StandardIconPicker* picker() const { return shown<StandardIconPicker>(); }
    RecoverDBController* resetSheet() const { return shown<RecoverDBController>(); }

    QString folder;
    QString models;
    QWidget window;
    // Declared after window, so the language destroys it before the window it was built on.
    std::unique_ptr<OpenSectionController> controller;
};

} // namespace

// Lets gtest print QString values as text in failure messages; it is found by argument lookup
// because QString is in the global namespace.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

TEST_F(DatabaseCommands, creatingTheSameTemplateThriceNumbersTheNames)
{
    // Each template is created three times: the first bundle keeps the template's name, and the
    // next two get " 1" and " 2".
    for (const char* templateName : {"Contacts", "None"}) {
        for (int i = 0; i < 3; ++i) {
            DBEntry* e = create(templateName);
            ASSERT_TRUE(e);
            EXPECT_TRUE(controller->dbList()->isEditing()); // its name is being edited
            EXPECT_FALSE(e->isOpen());
            // -1 in edited means the database was never edited, while created is stamped at once.
            EXPECT_DOUBLE_EQ(e->edited, -1);
            EXPECT_GT(e->created, 0);
        }
    }
    EXPECT_EQ(listed(), (QStringList{"Contacts 1.cardexo", "Contacts 2.cardexo", "Contacts.cardexo",
                                     "None 1.cardexo", "None 2.cardexo", "None.cardexo"}));
    EXPECT_TRUE(shownAlerts().isEmpty());
    // Never edited: first in edit-time order.
    EXPECT_EQ(controller->library().at(0)->edited, -1);
}

TEST_F(DatabaseCommands, aNewDatabaseIsTheTemplateWithACreationTime)
{
    DBEntry* e = create("Contacts");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->icon.isNull());
    EXPECT_EQ(e->backgroundMode, 1);
    const QString path = bundle("Contacts.cardexo");
    // A bundle is a folder holding database.db and an images folder; firstValue runs a query on
    // the bundle's database.
    EXPECT_EQ(folderEntries(path), (QStringList{"database.db", "images"}));
    EXPECT_EQ(firstValue(path, "PRAGMA user_version"), "1");
    EXPECT_EQ(firstValue(path, "select count(*) from general_info"), "1");
    // A separate DBManager reads the file directly, so the checks do not depend on the
    // controller's own entry.
    DBManager store;
    ASSERT_TRUE(store.openDB(path));
    ASSERT_TRUE(store.records().loadDbData());
    EXPECT_TRUE(store.records().dbData().isEmpty());
    EXPECT_EQ(store.structure().dbStructure().first().type, FieldType::Main);
    EXPECT_EQ(store.structure().dbStructure().first().name, "Name");
    // Date 0 is the creation time and date 1 the edit time, which stays -1 until the database is
    // edited.
    EXPECT_GT(store.datesAndIcon().getDates().value(0), 0);
    EXPECT_EQ(store.datesAndIcon().getDates().value(1), -1);
    // Opening it works.
    DBWindowManager* manager = open(entry("Contacts.cardexo"));
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->loadFailed());
}

TEST_F(DatabaseCommands, theChooserCreatesFromAUserTemplateAndGoesBackToTheLibrary)
{
    // A built-in template copied into the user templates folder appears in the chooser under the
    // file's base name, Family.
    QFile::copy(TemplateLibrary::builtInPath("Recipes"),
                QDir(models).filePath("Family.cardexoTemplate"));
    NewDBController* chooser = controller->newDBController();
    ASSERT_TRUE(chooser);
    controller->reloadDbArray(); // the user's templates are read again with the list
    // The new button pushes the chooser in create mode, chooseTemplate moves on to the preview,
    // and Return creates the database and goes back to the open view with it selected.
    controller->newDBButton()->click();
    EXPECT_EQ(controller->navController().topView(), chooser->chooserView());
    EXPECT_TRUE(chooser->isCreateMode());
    const int family = chooser->library().names().indexOf("Family");
    ASSERT_EQ(family, 23);
    chooser->templateList()->selectOnly(family);
    chooser->chooseTemplate();
    EXPECT_EQ(controller->navController().topView(), chooser->previewView());
    EXPECT_TRUE(controller->manageReturn()); // Return in the preview creates
    EXPECT_EQ(controller->navController().topView(), controller->openView());
    ASSERT_TRUE(entry("Family.cardexo"));
    EXPECT_EQ(controller->selectedEntry(), entry("Family.cardexo"));

    // The templates button reuses the same chooser, but not in create mode.
    controller->templatesButton()->click();
    EXPECT_FALSE(chooser->isCreateMode());
}

TEST_F(DatabaseCommands, aTemplateWithATriggerMakesNoDatabase)
{
    QTemporaryDir scratch;
    const QString source = makeBundle(scratch.path(), "Source.cardexo");
    // The trigger makes the template's data unlike a bundle the program makes itself, so it must
    // be refused before anything is copied into the databases folder.
    librarytest::exec(source, "CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN DELETE FROM "
                              "data_table WHERE id <> NEW.id; END");
    const QString shared = QDir(models).filePath("Shared.cardexoTemplate");
    ASSERT_TRUE(QFile::copy(source + "/database.db", shared));
    // Opening the chooser first shows that a refused template still brings the navigation back to
    // the library's open view.
    controller->createNewDB();
    controller->bundles().createNewDatabaseWithTemplate(shared);
    EXPECT_EQ(lastAlert().messageText, "Error");
    EXPECT_TRUE(lastAlert().informativeText.startsWith("“Shared” was not taken in"));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
    EXPECT_EQ(controller->navController().topView(), controller->openView());
}

// A template whose records table has the program's name but keys, types or rules of its own
// (here a second equal value would be refused) makes no database either.
TEST_F(DatabaseCommands, aTemplateWhoseRecordsTableIsNotTheProgramsOwnMakesNoDatabase)
{
    QTemporaryDir scratch;
    const QString source = makeBundle(scratch.path(), "Source.cardexo");
    // The table keeps its name but gets a UNIQUE value column, so it differs from the program's
    // own table only in its rules.
    librarytest::exec(source, "DROP TABLE data_table");
    librarytest::exec(source, "CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, "
                              "edit_date, `1` UNIQUE)");
    const QString shared = QDir(models).filePath("Keyed.cardexoTemplate");
    ASSERT_TRUE(QFile::copy(source + "/database.db", shared));
    controller->createNewDB();
    controller->bundles().createNewDatabaseWithTemplate(shared);
    EXPECT_EQ(lastAlert().messageText, "Error");
    EXPECT_TRUE(lastAlert().informativeText.startsWith("“Keyed” was not taken in"));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

// Every template the program ships holds only what the program puts in a bundle's file.
TEST_F(DatabaseCommands, everyBuiltInTemplateIsTheProgramsOwn)
{
    // Every file in the built-in folder is checked, and there must be at least 23 of them.
    const QStringList files = QDir(TemplateLibrary::builtInFolder()).entryList(QDir::Files);
    ASSERT_GE(files.size(), 23);
    for (const QString& file : files)
        EXPECT_FALSE(TemplateFile::isForeign(QDir(TemplateLibrary::builtInFolder()).filePath(file)))
            << file.toStdString();
}

TEST_F(DatabaseCommands, aTemplateThatCannotBeCopiedLeavesNothing)
{
    controller->createNewDB();
    // The file does not exist, so the copy fails and a generic error is shown.
    controller->bundles().createNewDatabaseWithTemplate(
        QDir(models).filePath("Gone.cardexoTemplate"));
    EXPECT_EQ(lastAlert().messageText, "An error occurred creating the database");
    EXPECT_EQ(lastAlert().informativeText, "Error: unexpected error.");
    EXPECT_TRUE(folderEntries(folder).isEmpty());
    EXPECT_EQ(controller->navController().topView(), controller->openView());

    // A hidden template's name would make a hidden bundle.
    const QString hidden = QDir(models).filePath(".Secret.cardexoTemplate");
    // The template is valid, but its name begins with a dot, so the name is refused before any
    // bundle is made.
    QFile::copy(TemplateLibrary::builtInPath("Books"), hidden);
    controller->bundles().createNewDatabaseWithTemplate(hidden);
    EXPECT_EQ(lastAlert().messageText, "Warning");
    EXPECT_EQ(lastAlert().informativeText, DatabaseNames::unusableNameText(".Secret"));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

TEST_F(DatabaseCommands, renamingRefusesTakenAndUnusableNames)
{
    create("Books");
    create("Notes");
    DBEntry* books = entry("Books.cardexo");
    Alert::TestHook::reset();
    EXPECT_FALSE(controller->renameDB(books, "Notes"));
    EXPECT_EQ(lastAlert().messageText, "Warning");
    EXPECT_EQ(lastAlert().informativeText, "Database Notes already exists.");
    // Empty names, a leading dot, a path separator and a parent-folder step each get the
    // unusable-name warning with the refused text.
    for (const QString& bad : {QString(""), QString(".Books"), QString("a/b"), QString("../x")}) {
        EXPECT_FALSE(controller->renameDB(books, bad)) << bad.toStdString();
        EXPECT_EQ(lastAlert().messageText, "Warning");
        EXPECT_EQ(lastAlert().informativeText, DatabaseNames::unusableNameText(bad));
    }
    // A link that leads nowhere holds its name all the same.
    ASSERT_TRUE(QFile::link(bundle("Nowhere"), bundle("Gone.cardexo")));
    EXPECT_FALSE(controller->renameDB(books, "Gone"));
    EXPECT_EQ(lastAlert().informativeText, "Database Gone already exists.");
    QFile::remove(bundle("Gone.cardexo"));
    EXPECT_EQ(listed(), (QStringList{"Books.cardexo", "Notes.cardexo"}));
    // Renaming to the same name, or changing only its letter case, is accepted rather than
    // reported as a clash with itself.
    EXPECT_TRUE(controller->renameDB(books, "Books")); // unchanged
    EXPECT_TRUE(controller->renameDB(books, "books")); // letter case alone
    EXPECT_TRUE(controller->renameDB(books, "Reading List"));
    EXPECT_EQ(listed(), (QStringList{"Notes.cardexo", "Reading List.cardexo"}));
    EXPECT_TRUE(QFileInfo(bundle("Reading List.cardexo/database.db")).isFile());
}

TEST_F(DatabaseCommands, everyRefusedRenameShowsItsAlert)
{
    create("Contacts");
    create("Books");
    DBEntry* books = entry("Books.cardexo");
    ASSERT_TRUE(controller->renameDB(entry("Contacts.cardexo"), "My Contacts"));
    Alert::TestHook::reset();

    // Letter case alone does not make another name.
    EXPECT_FALSE(controller->renameDB(books, "my contacts"));
    EXPECT_EQ(lastAlert().messageText, "Warning");
    EXPECT_EQ(lastAlert().informativeText, "Database my contacts already exists.");

    // The file system's limit is 255 bytes with the extension.
    const QString longName(300, QLatin1Char('n'));
    EXPECT_FALSE(controller->renameDB(books, longName));
    EXPECT_EQ(lastAlert().messageText, "Warning");
    EXPECT_EQ(lastAlert().informativeText, DatabaseNames::tooLongNameText(longName));

    // Two refusals, two alerts, and neither was answered by a scripted answer.
    EXPECT_EQ(Alert::TestHook::unscriptedCount(), 2);
    EXPECT_EQ(listed().size(), 2);
}

TEST_F(DatabaseCommands, duplicatingTwiceFailsTheSecondTime)
{
    DBEntry* books = create("Books");
    // A file in images shows that the copy includes the pictures folder, not only database.db.
    librarytest::makeFile(bundle("Books.cardexo/images"), "42");
    controller->bundles().duplicateDB(books);
    DBEntry* copy = entry("Books Copy.cardexo");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(testsupport::waitUntil([copy] { return copy->picturesLoaded; }));
    EXPECT_EQ(controller->selectedEntry(), copy);
    EXPECT_EQ(folderEntries(bundle("Books Copy.cardexo/images")), QStringList{"42"});
    // The copy keeps the original's dates and look instead of getting fresh ones.
    EXPECT_DOUBLE_EQ(copy->created, books->created);
    EXPECT_DOUBLE_EQ(copy->edited, books->edited);
    EXPECT_EQ(copy->backgroundMode, books->backgroundMode);
    EXPECT_FALSE(copy->icon.isNull());
    EXPECT_TRUE(shownAlerts().isEmpty());

    // A second duplicate of the same entry is refused with an error and adds no bundle.
    controller->bundles().duplicateDB(entry("Books.cardexo"));
    EXPECT_EQ(lastAlert().messageText, "Error");
    EXPECT_EQ(lastAlert().informativeText, "DB cannot be duplicated.");
    EXPECT_EQ(listed(), (QStringList{"Books Copy.cardexo", "Books.cardexo"}));
}

TEST_F(DatabaseCommands, anIconIsSetClearedAndKeptWhenThePictureIsUnreadable)
{
    DBEntry* books = create("Books");
    const QString path = bundle("Books.cardexo");
    // Reads the icon from a freshly opened store each time, so the checks see what was written to
    // the file rather than the entry's cached icon.
    const auto storedIcon = [&] {
        DBManager store;
        store.openDBLazy(path);
        return store.datesAndIcon().getIcon();
    };

    controller->bundles().changeIcon(books);
    ASSERT_TRUE(picker());
    picker()->list()->selectOnly(Artwork::standardIconNames().indexOf("iconRecipes"));
    picker()->ok();
    EXPECT_EQ(storedIcon().size(), QSize(Artwork::kStoredIconSize, Artwork::kStoredIconSize));
    // The edit time is stamped, and the entry follows it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return books->edited > 0; }));

    controller->bundles().changeIcon(books);
    // Replaces the file dialog with one that returns database.db, which is not a picture. The hook
    // is cleared right after so later pickers use the real dialog.
    StandardIconPicker::setOpenPanel(
        [&](QWidget*) { return std::optional<QString>(path + "/database.db"); });
    picker()->other(); // not a picture, read off the main thread
    StandardIconPicker::setOpenPanel({});
    // The picture is read off the main thread, so the alert arrives later and must be waited for.
    ASSERT_TRUE(testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }));
    EXPECT_EQ(lastAlert().informativeText, "Icon cannot be set.");
    EXPECT_FALSE(storedIcon().isNull());
    EXPECT_FALSE(books->icon.isNull());

    // Lets the previous picker finish going away before a new one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller->bundles().changeIcon(books);
    picker()->none();
    EXPECT_TRUE(storedIcon().isNull());
    EXPECT_TRUE(books->icon.isNull());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller->bundles().changeIcon(books);
    // Cancel changes nothing, so the icon cleared by none() stays cleared.
    picker()->cancel();
    EXPECT_TRUE(storedIcon().isNull());
}

TEST_F(DatabaseCommands, anOpenDatabasesIconIsWrittenThroughItsWindowsDocument)
{
    DBEntry* books = create("Books");
    DBWindowManager* manager = open(books);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->document());
    // With the database open, the icon must go through the window's document, which then signals
    // one edit-date change.
    QSignalSpy edited(manager->document(), &DatabaseDocument::editDateChanged);
    controller->bundles().changeIcon(books);
    ASSERT_TRUE(picker());
    picker()->list()->selectOnly(Artwork::standardIconNames().indexOf("iconRecipes"));
    picker()->ok();
    EXPECT_EQ(manager->document()->store().datesAndIcon().getIcon().size(),
              QSize(Artwork::kStoredIconSize, Artwork::kStoredIconSize));
    // The window's document heard of the change.
    EXPECT_EQ(edited.size(), 1);
    EXPECT_TRUE(shownAlerts().isEmpty());
}

TEST_F(DatabaseCommands, resettingAClosedDatabaseShowsTheSheetAtOnce)
{
    DBEntry* books = create("Books");
    const QString path = bundle("Books.cardexo");
    const QString pairedBefore =
        firstValue(path, "select count(*) from fields_table where adjacent > 0");
    ASSERT_NE(pairedBefore, "0");
    controller->bundles().recoverDB(books);
    EXPECT_TRUE(shownAlerts().isEmpty());
    ASSERT_TRUE(resetSheet());
    // Two options are ticked: the displacement box removes the pairing, and the appearance box
    // restores the standard background (mode 0).
    resetSheet()->displacementBox()->click();
    resetSheet()->appearanceBox()->click();
    resetSheet()->ok();
    // The list may be read again meanwhile: the entry is found by its name.
    const auto books2 = [this] { return entry(QStringLiteral("Books.cardexo")); };
    EXPECT_TRUE(testsupport::waitUntil([&] { return books2() && books2()->edited > 0; }));
    EXPECT_EQ(firstValue(path, "select count(*) from fields_table where adjacent > 0"), "0");
    // The standard look again, once the tile's pictures have been read off the main thread.
    EXPECT_TRUE(testsupport::waitUntil([&] { return books2() && books2()->backgroundMode == 0; }))
        << "waiting for the tile's standard look";
}

TEST_F(DatabaseCommands, aResetWhoseStatementsFailAlertsAndStampsNothing)
{
    DBEntry* books = create("Books");
    const QString path = bundle("Books.cardexo");
    QFile file(path + "/database.db");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Filling database.db with 4096 bytes of 'x' leaves no readable database, so every reset
    // statement fails.
    file.write(QByteArray(4096, 'x'));
    file.close();
    const double editedBefore = books->edited;
    controller->bundles().recoverDB(books);
    ASSERT_TRUE(resetSheet());
    resetSheet()->groupBox()->click();
    resetSheet()->ok();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shownAlerts().isEmpty(); }));
    EXPECT_EQ(lastAlert().messageText, "Error");
    EXPECT_EQ(lastAlert().informativeText,
              "The database “Books” could not be reset to its defaults.");
    EXPECT_TRUE(testsupport::waitUntil([&] { return !resetSheet(); }));
    // A failed reset leaves the edit time unchanged and writes nothing into the file, so its size
    // stays 4096.
    EXPECT_EQ(books->edited, editedBefore);
    EXPECT_EQ(file.size(), 4096); // nothing was written into it
}

TEST_F(DatabaseCommands, resettingAnOpenDatabaseAsksToCloseItFirst)
{
    DBEntry* books = create("Books");
    ASSERT_TRUE(open(books));
    // Answers are button indexes, and the buttons are {"Continue", "Cancel"}, so 1 cancels: the
    // database stays open and no sheet appears.
    Alert::TestHook::pushAnswer(1); // Cancel
    controller->bundles().recoverDB(books);
    EXPECT_EQ(lastAlert().messageText, "Reset to defaults cannot be done if the database is open");
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Continue", "Cancel"}));
    EXPECT_TRUE(books->isOpen());
    EXPECT_FALSE(resetSheet());

    Alert::TestHook::pushAnswer(0); // Continue
    // Continue closes the window, which may happen later, and then shows the reset sheet.
    controller->bundles().recoverDB(books);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !books->isOpen(); }));
    EXPECT_TRUE(resetSheet());
}

TEST_F(DatabaseCommands, deletingAnOpenDatabaseClosesItsWindowFirst)
{
    DBEntry* books = create("Books");
    DBWindowManager* manager = open(books);
    ASSERT_TRUE(manager);
    // A sheet on its window keeps the window, and then nothing is deleted.
    auto* sheet = new QDialog(manager->window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    Alert::TestHook::pushAnswer(0); // Delete
    controller->deleteDB(books);
    EXPECT_TRUE(books->isOpen());
    EXPECT_TRUE(QFileInfo::exists(bundle("Books.cardexo")));
    sheet->done(0);
    delete sheet;

    // Return answers Cancel.
    controller->deleteDB(books);
    EXPECT_EQ(lastAlert().buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(lastAlert().defaultButton, 1);
    EXPECT_TRUE(books->isOpen());
    EXPECT_TRUE(QFileInfo::exists(bundle("Books.cardexo")));

    Alert::TestHook::pushAnswer(0);
    controller->deleteDB(books);
    EXPECT_FALSE(QFileInfo::exists(bundle("Books.cardexo")));
    EXPECT_TRUE(listed().isEmpty());
}

// A window whose load fails closes itself from a queued call: it may go while the reset's
// question is up, and the reset goes on without it.
TEST_F(DatabaseCommands, aWindowClosedWhileTheResetQuestionIsUpLeavesTheResetToGoOn)
{
    DBEntry* books = create("Books");
    DBWindowManager* manager = open(books);
    ASSERT_TRUE(manager);
    // The queued close runs when events are next processed, which the reset question does while it
    // is up.
    QMetaObject::invokeMethod(
        manager, [manager] { manager->closeDB(); }, Qt::QueuedConnection);
    Alert::TestHook::pushAnswer(0); // Continue
    controller->bundles().recoverDB(books);
    // The entry is closed by the queued call, and the reset still reaches its sheet.
    EXPECT_FALSE(books->isOpen());
    EXPECT_TRUE(resetSheet());
}

namespace {

// Makes a folder impossible to change, for root too; false where that cannot be done here.
bool lockFolder(const QString& path, bool locked)
{
    // Root ignores permission bits, so the immutable attribute is set with chattr. Where the file
    // system or tool does not support it, the command fails and false is returned.
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"),
                                 {locked ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    // Mode 0555 removes write permission, so entries in the folder cannot be added, removed or
    // renamed; 0755 restores it.
    return ::chmod(QFile::encodeName(path).constData(), locked ? 0555 : 0755) == 0;
}

} // namespace

TEST_F(DatabaseCommands, aDatabaseThatCannotBeDeletedKeepsItsTileAndSaysSo)
{
    DBEntry* books = create("Books");
    if (!lockFolder(folder, true))
        GTEST_SKIP() << "folders cannot be locked here";
    Alert::TestHook::pushAnswer(0); // Delete
    controller->deleteDB(books);
    // Unlocking right after the delete, before any check, keeps a failed expectation from leaving
    // a folder that later cases cannot clear.
    lockFolder(folder, false);
    EXPECT_EQ(listed(), QStringList{"Books.cardexo"});
    EXPECT_EQ(folderEntries(bundle("Books.cardexo")), (QStringList{"database.db", "images"}));
    EXPECT_EQ(lastAlert().informativeText, "The database “Books” could not be deleted.");
}

TEST_F(DatabaseCommands, filesLeftByADeleteAreNamedAndClearedWhenTheListIsReadAgain)
{
    DBEntry* books = create("Books");
    const QString images = bundle("Books.cardexo") + "/images";
    ASSERT_TRUE(QDir(images).exists());
    if (!lockFolder(images, true))
        GTEST_SKIP() << "folders cannot be locked here";
    Alert::TestHook::pushAnswer(0); // Delete
    controller->deleteDB(books);
    // The delete first renames the bundle with a .deleted suffix, and the locked images folder is
    // left inside it. It must be unlocked under that new name.
    const QString setAside = bundle("Books.cardexo.deleted");
    lockFolder(setAside + "/images", false);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(lastAlert().informativeText,
              "The database “Books” was deleted, but some of its files could not be removed: "
              "images. They are in “" +
                  setAside + "”.");
    EXPECT_EQ(folderEntries(setAside), QStringList{"images"});
    // Re-reading the list removes leftover .deleted folders, so the databases folder ends up
    // empty.
    controller->reloadDbArray();
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

TEST_F(DatabaseCommands, aDatabaseMadeFromAGroupIsListedAndOpened)
{
    makeBundle(folder, "Loans.cardexo"); // as the Use section leaves it
    // The notification carries only the name without its extension. The controller finds the
    // existing bundle, lists it and opens it.
    NotificationCenter::defaultCenter().post(NotificationName::NewDatabaseCreated, nullptr,
                                             {{NotificationKey::NewDatabaseName, "Loans"}});
    DBEntry* loans = entry("Loans.cardexo");
    ASSERT_TRUE(loans);
    EXPECT_TRUE(loans->isOpen());
    // Lets the opened window finish loading before teardown begins.
    waitForLoads();
}

// Exports, imports and mails of whole databases through the library controller, over a
// temporary data folder.
#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"
#include "TestSupport.h"

#include "BundleArchive.h"
#include "BundleFiles.h"
#include "CsvImport.h"
#include "CsvWriter.h"
#include "DBList.h"
#include "DatabaseNames.h"
#include "ExportCSVWindowController.h"
#include "ImportCSVWindowController.h"
#include "LibraryJob.h"
#include "LibraryTransfers.h"
#include "LongRun.h"
#include "MailHelper.h"
#include "NavigationController.h"
#include "NewDBController.h"
#include "OpenSectionController.h"
#include "ProgressSheet.h"
#include "QuitRefusalRegistry.h"
#include "SaveFilePanel.h"
#include "TemplateLibrary.h"
#include "ValueConversions.h"

#include "Alert.h"
#include "DBManager.h"
#include "FieldType.h"
#include "FolderPaths.h"
#include "Pictures.h"
#include "Plist.h"
#include "SQLiteHelper.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <memory>
#include <optional>

#include <cstdlib>
#include <ctime>

using librarytest::folderEntries;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Gives the row count of a table in the database of the bundle folder. It returns -1 when the
// statement cannot be prepared or yields no row, so a failure is never mistaken for an empty
// table.
qint64 rowCount(const QString& folder, const char* table)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(folder);
    SqlStatement statement =
        SQLiteHelper::prepareSql(QStringLiteral("select count(*) from %1").arg(table), db);
    return statement && statement.step() == SqlStatement::Step::Row
               ? SQLiteHelper::integer64FromColumn(0, statement)
               : -1;
}

class LibraryTransfersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A UTC zone, applied with tzset, and US English make date values, dates in text, and
        // alert wording the same on every machine.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        folder = librarytest::freshDatabasesFolder();
        models = templatetest::useBuiltTemplates();
        // Saved sorting and CSV export options are forgotten, and Protect is off, so a password
        // column needs no access code unless a test turns Protect on.
        Settings::instance().remove(SettingsKey::Sorting);
        Settings::instance().remove(SettingsKey::CsvExport);
        Settings::instance().setValue(SettingsKey::Protect, false);
        Alert::TestHook::reset();
        // Zero durations let navigation and finished jobs complete without waiting.
        NavigationController::setAnimationDuration(0);
        LibraryJob::setFinishPause(0);
        window.resize(900, 600);
        // The controller is built inside the window, and the window must be exposed before any
        // test drives it; the timeout is scaled for slow machines.
        controller = std::make_unique<OpenSectionController>(&window, nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::scaled(5000)));
    }

    void TearDown() override
    {
        // The save-panel hook is cleared so a later test cannot reuse one set here. The controller
        // ends here, while the temporary folders still exist.
        SaveFilePanel::setPanel({});
        controller.reset();
    }

    QString bundle(const QString& name) const { return QDir(folder).filePath(name); }
    QString scratch(const QString& name) const { return QDir(temp.path()).filePath(name); }
    DBEntry* entry(const QString& name) const { return controller->entryNamed(name); }
    LibraryTransfers& transfers() const { return *controller->transfers(); }
    // A bundle export, once its answer has come back.
    bool exported(DBEntry* from, const QString& target) const
    {
        // The outcome arrives through a callback on a later turn of the event loop, so waitUntil
        // keeps the loop running until it is set. On a timeout, value_or reports false in addition
        // to the failed expectation.
        std::optional<bool> copied;
        transfers().exportBundleTo(from, target, [&copied](bool ok) { copied = ok; });
        EXPECT_TRUE(testsupport::waitUntil([&copied] { return copied.has_value(); }));
        return copied.value_or(false);
    }
    // An import, once its outcome has come back.
    bool imported(const QString& path) const
    {
        std::optional<bool> taken;
        transfers().importCardexoFile(path, [&taken](bool ok) { taken = ok; });
        EXPECT_TRUE(testsupport::waitUntil([&taken] { return taken.has_value(); }));
        return taken.value_or(false);
    }
    // A CSV export of a whole database to a file, once its outcome has come back.
    bool csvExported(const QString& path, CsvEncoding encoding, bool passwords,
                     const DBEntry* from) const
    {
        std::optional<bool> written;
        // The database is passed by its bundle name, not by its entry.
        transfers().exportCSVFile(path, encoding, true, passwords, from->name,
                                  [&written](bool ok) { written = ok; });
        EXPECT_TRUE(testsupport::waitUntil([&written] { return written.has_value(); }));
        return written.value_or(false);
    }
    QStringList listed() const
    {
        // The list is sorted so comparisons do not depend on the controller's display order.
        QStringList names = controller->databasesList();
        names.sort();
        return names;
    }
    // This reads the last alert shown; callers check or wait first so that at least one alert has
    // been shown.
    static AlertRequest lastAlert() { return Alert::TestHook::shown().last(); }

    // "Everything": one field of every type that has a CSV column, and three records.
    DBEntry* makeEverything()
    {
        const QString path = bundle(QStringLiteral("Everything.cardexo"));
        // The new bundle starts from the empty database template and gets a general_info table
        // before its fields are added.
        EXPECT_TRUE(BundleFiles::makeFromTemplate(TemplateLibrary::emptyDatabasePath(), path));
        DBManager store;
        EXPECT_TRUE(store.openDB(path));
        EXPECT_TRUE(store.datesAndIcon().createGeneralInfoTable());
        const QList<std::pair<FieldType, QVariant>> fields{
            {FieldType::SmallText, QVariantList()},
            {FieldType::LargeText, QVariantList()},
            {FieldType::Number, QVariantList()},
            {FieldType::Date, QVariantList()},
            {FieldType::Time, QVariantList()},
            {FieldType::DateTime, QVariantList()},
            {FieldType::Choose, QVariantList{"Red", "Blue"}},
            {FieldType::Checkbox, QVariantMap{{"Caption", "Done"}}},
            {FieldType::Password, QVariantMap{{"Ask", true}}},
            {FieldType::Email, QVariantList()},
            {FieldType::Link, QVariantList()},
            {FieldType::Phone, QVariantList()},
        };
        for (const auto& [type, structure] : fields)
            EXPECT_GT(store.structure().addDbFieldLabel(
                          QStringLiteral("F%1").arg(fieldTypeCode(type)), type, structure),
                      0);
        // Each row holds one cell per field in structure order: index 0 for the field the template
        // already has, then the twelve fields added here. Choice cells are indexes (1 Blue, 0 Red,
        // -1 none); date and time cells are seconds.
        const QList<QStringList> rows{
            {"Ann", "small, with comma", "two\nlines \"quoted\"", "3.25", "86400", "47100",
             "90000,47100", "1", "1", "secret", "a@b.c", "http://x.y", "+1 555"},
            {"B\xc3\xa9la", "", "", "", "", "", ",", "-1", "0", "", "", "", ""},
            {"Cy", "x", "y", "-7", "0", "0", "0,0", "0", "1", "p,w", "", "", "1"},
        };
        QList<RecordValues> records;
        for (const QStringList& row : rows) {
            RecordValues values;
            for (int i = 0; i < store.structure().dbStructure().size(); ++i) {
                const FieldDefinition& f = store.structure().dbStructure().at(i);
                QVariant value = row.at(i);
                // A date-and-time cell such as "90000,47100" is split at its comma into the date
                // part "90000" and the time part "47100".
                if (f.type == FieldType::DateTime)
                    value = QVariantList{row.at(i).section(',', 0, 0), row.at(i).section(',', 1)};
                else if (f.type == FieldType::Choose)
                    value = row.at(i).toLongLong();
                values.append(FieldValue(f, value));
            }
            // Every record is created at 1000 and has a modification time of 0.
            values.append(FieldValue::creationTime(1000));
            values.append(FieldValue::modificationTime(0));
            records.append(values);
        }
        EXPECT_TRUE(store.records().addRecordsToDb(records));
        // The list is reloaded so the controller sees the bundle written behind its back.
        controller->reloadDbArray();
        return entry(QStringLiteral("Everything.cardexo"));
    }

    QString folder;
    QString models;
    QTemporaryDir temp;
    QWidget window;
    // The controller is declared last, so it goes before the window that holds its views.
    std::unique_ptr<OpenSectionController> controller;
};

} // namespace

// --- Bundles ------------------------------------------------------------------------------------

TEST_F(LibraryTransfersTest, importingBooksBesideBooksAndBooks1GivesBooks2InEditing)
{
    // Books and Books 1 already exist, so the imported Books takes the next free number, 2, and
    // becomes the selected entry.
    librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"));
    librarytest::makeBundle(folder, QStringLiteral("Books 1.cardexo"));
    const QString outside = librarytest::makeBundle(temp.path(), QStringLiteral("Books.cardexo"));
    // A file named "12" in images that no record names is left behind by the import.
    librarytest::makeFile(outside + QStringLiteral("/images"), QStringLiteral("12"));
    controller->reloadDbArray();
    ASSERT_TRUE(imported(outside));
    EXPECT_EQ(listed(), (QStringList{"Books 1.cardexo", "Books 2.cardexo", "Books.cardexo"}));
    EXPECT_EQ(controller->selectedEntry(), entry(QStringLiteral("Books 2.cardexo")));
    // A picture no record names does not come in.
    EXPECT_EQ(folderEntries(bundle(QStringLiteral("Books 2.cardexo/images"))), QStringList{});
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Database “Books” imported successfully"));
}

TEST_F(LibraryTransfersTest, aPlainFileWithTheBundleExtensionIsACorruptedFile)
{
    // This is a plain four-byte file whose name ends like a bundle.
    librarytest::makeFile(temp.path(), QStringLiteral("Fake.cardexo"));
    // Refused at once, before anything is copied.
    EXPECT_FALSE(controller->importCardexoFile(scratch(QStringLiteral("Fake.cardexo"))));
    EXPECT_FALSE(imported(scratch(QStringLiteral("Fake.cardexo"))));
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("Error"));
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Error during import of database “Fake”. File is corrupted"));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

// A bundle or template whose file carries a trigger (or anything else the program never puts
// there) is refused with its name, and nothing of it is left in the library.
TEST_F(LibraryTransfersTest, aBundleOrTemplateWithATriggerIsRefusedAndNothingIsLeft)
{
    const QString outside = librarytest::makeBundle(temp.path(), QStringLiteral("Shared.cardexo"));
    // The trigger wipes other rows on every insert; a bundle carrying it must not enter the
    // library.
    librarytest::exec(outside, "CREATE TRIGGER wipe AFTER INSERT ON data_table BEGIN DELETE FROM "
                               "data_table WHERE id <> NEW.id; END");
    EXPECT_FALSE(imported(outside));
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("Error"));
    EXPECT_TRUE(
        lastAlert().informativeText.startsWith(QStringLiteral("“Shared” was not taken in")));
    EXPECT_TRUE(folderEntries(folder).isEmpty());
    EXPECT_TRUE(listed().isEmpty());

    const QString shared = scratch(QStringLiteral("Shared.cardexoTemplate"));
    // The same database file, copied alone under a template name, is imported as a template. It is
    // refused with the same wording, and the Models folder keeps the same listing.
    ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/database.db"), shared));
    const QStringList before = folderEntries(models);
    Alert::TestHook::reset();
    controller->importTemplate(shared);
    ASSERT_FALSE(Alert::TestHook::shown().isEmpty());
    EXPECT_TRUE(
        lastAlert().informativeText.startsWith(QStringLiteral("“Shared” was not taken in")));
    EXPECT_EQ(folderEntries(models), before);
}

// A file whose tables have the program's names but not its columns (a key that refuses a second
// equal value, a type that turns "007" into 7, a table whose rows follow other rules) is refused
// as a bundle and as a template, and nothing of it is left.
TEST_F(LibraryTransfersTest, aBundleOrTemplateWhoseTablesAreNotTheProgramsOwnIsRefused)
{
    // Each string ends data_table's definition with a column named `1` carrying a constraint, a
    // declared type, or a table option that a bundle made by makeBundle does not have.
    const char* const records[] = {
        "`1` UNIQUE)", "`1` INTEGER)", "`1` NOT NULL)", "`1` ANY) STRICT", "`1`) WITHOUT ROWID",
    };
    int n = 0;
    for (const char* columns : records) {
        SCOPED_TRACE(columns);
        // Names are numbered so that each case's alert must name its own file.
        const QString name = QStringLiteral("Shared%1").arg(++n);
        const QString outside = librarytest::makeBundle(temp.path(), name + ".cardexo");
        librarytest::exec(outside, "DROP TABLE data_table");
        librarytest::exec(outside, QStringLiteral("CREATE TABLE data_table (id INTEGER PRIMARY "
                                                  "KEY, create_date ANY, edit_date ANY, %1")
                                       .arg(QLatin1String(columns)));
        Alert::TestHook::reset();
        EXPECT_FALSE(imported(outside));
        EXPECT_TRUE(lastAlert().informativeText.startsWith(
            QStringLiteral("“%1” was not taken in").arg(name)));
        EXPECT_TRUE(folderEntries(folder).isEmpty());

        const QString shared = scratch(name + ".cardexoTemplate");
        ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/database.db"), shared));
        const QStringList before = folderEntries(models);
        Alert::TestHook::reset();
        controller->importTemplate(shared);
        ASSERT_FALSE(Alert::TestHook::shown().isEmpty());
        EXPECT_TRUE(lastAlert().informativeText.startsWith(
            QStringLiteral("“%1” was not taken in").arg(name)));
        EXPECT_EQ(folderEntries(models), before);
    }
}

// A bundle whose database file is a pipe, a folder or a link is refused at once, saying why,
// and nothing is copied (a pipe would hold every later read of the file); one whose file is
// empty or random bytes is refused once copied, instead of being listed and failing at its first
// open.
TEST_F(LibraryTransfersTest, aBundleWhoseDatabaseFileIsNoDatabaseIsRefusedSayingWhy)
{
    struct Case {
        const char* name;
        // make turns the bundle's database.db path into the case's kind of file and answers
        // whether that worked.
        std::function<bool(const QString& file)> make;
        const char* reason;
    };
    const QString elsewhere = librarytest::makeBundle(temp.path(), QStringLiteral("Real.cardexo"));
    const Case cases[] = {
        {"Piped", [](const QString& file) { return ::mkfifo(qPrintable(file), 0600) == 0; },
         "is no plain file but a pipe or a device"},
        {"Foldered", [](const QString& file) { return QDir().mkpath(file); }, "is a folder"},
        {"Linked",
         [&elsewhere](const QString& file) {
             // The link points at a real database in another bundle, so only the fact that the
             // file is a link can cause the refusal.
             return QFile::link(elsewhere + QStringLiteral("/database.db"), file);
         },
         "is a link"},
        {"Empty",
         [](const QString& file) {
             writeFile(file, QByteArray());
             return true;
         },
         "is empty"},
        {"Random",
         [](const QString& file) {
             // The 8192 bytes come from a fixed seed, so every run writes the same content.
             QByteArray bytes(8192, Qt::Uninitialized);
             quint32 seed = 82;
             for (char& byte : bytes) {
                 seed = seed * 1664525u + 1013904223u;
                 byte = char(seed >> 24);
             }
             writeFile(file, bytes);
             return true;
         },
         "is no database this program can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own bundle with an images folder, so only its database file differs
        // from a sound bundle.
        const QString bundle = scratch(QString::fromLatin1(c.name) + ".cardexo");
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/images")));
        ASSERT_TRUE(c.make(bundle + QStringLiteral("/database.db")));
        Alert::TestHook::reset();
        EXPECT_FALSE(imported(bundle));
        EXPECT_EQ(lastAlert().messageText, QStringLiteral("Error"));
        // The alert must name both the bundle and the reason for its case.
        EXPECT_TRUE(lastAlert().informativeText.contains(QString::fromLatin1(c.name)));
        EXPECT_TRUE(lastAlert().informativeText.contains(QString::fromLatin1(c.reason)))
            << lastAlert().informativeText.toStdString();
        EXPECT_TRUE(folderEntries(folder).isEmpty());
    }
}

// An imported bundle's tile pictures are read off the main thread: a picture from outside may
// take long to decode.
TEST_F(LibraryTransfersTest, anImportedBundlesPicturesAreReadOffTheMainThread)
{
    const QString outside =
        librarytest::makeBundle(temp.path(), QStringLiteral("Pictured.cardexo"));
    QByteArray png;
    {
        // A 48×48 PNG is encoded in memory to serve as the bundle's icon.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage icon(48, 48, QImage::Format_RGB32);
        icon.fill(Qt::darkCyan);
        ASSERT_TRUE(icon.save(&buffer, "png"));
    }
    // The icon table holds the picture as a blob, its byte length, and a date of 0.
    librarytest::exec(outside, QStringLiteral("CREATE TABLE icon ('img', 'length', 'date'); "
                                              "INSERT INTO icon VALUES (X'%1', %2, 0)")
                                   .arg(QString::fromLatin1(png.toHex()))
                                   .arg(png.size()));
    // This first call clears the counter, so the later call counts only decodes made on the main
    // thread during the import.
    Pictures::TestHook::takeMainThreadDecodes();
    ASSERT_TRUE(imported(outside));
    // The wait ends once the imported entry has loaded its pictures and holds a non-null icon.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const DBEntry* added = entry(QStringLiteral("Pictured.cardexo"));
        return added && added->picturesLoaded && !added->icon.isNull();
    })) << "waiting for the imported database's icon";
    EXPECT_EQ(Pictures::TestHook::takeMainThreadDecodes(), 0);
}

TEST_F(LibraryTransfersTest, anOldBundleWithAHugePictureIsImportedWithThePictureLeftAsItIs)
{
    const QString outside = librarytest::makeBundle(temp.path(), QStringLiteral("Old.cardexo"));
    // The older bundle has one field of type 7 with an empty list as its structure, and a record
    // whose column `1` holds 12, the name of the picture file written below.
    librarytest::exec(outside, "PRAGMA user_version = 0");
    librarytest::exec(outside,
                      QStringLiteral("INSERT INTO fields_table (id, field_name, "
                                     "field_type, field_structure, length, order_index) "
                                     "VALUES (1, 'Photo', 7, X'%1', 0, 1)")
                          .arg(QString::fromLatin1(Plist::toBinary(QVariantList{}).toHex())));
    librarytest::exec(outside, "ALTER TABLE data_table ADD COLUMN `1`");
    librarytest::exec(outside,
                      "INSERT INTO data_table (create_date, edit_date, `1`) VALUES (1, 0, 12)");
    // The picture is 16384×16384 pixels, far larger than an icon.
    const QByteArray huge = testsupport::largeBlankPng(16384, 16384);
    writeFile(outside + QStringLiteral("/images/12"), huge);
    ASSERT_TRUE(imported(outside));
    EXPECT_EQ(lastAlert().informativeText, QStringLiteral("Database “Old” imported successfully"));
    // The picture arrives byte for byte, while the library copy's user_version becomes 1. The
    // export test below leaves it at 0.
    EXPECT_EQ(readFile(bundle(QStringLiteral("Old.cardexo/images/12"))), huge);
    EXPECT_EQ(
        templatetest::firstValue(bundle(QStringLiteral("Old.cardexo")), "PRAGMA user_version"),
        QStringLiteral("1"));
}

// A long job shows how far it is from its first report on, and its Stop reaches the job.
TEST_F(LibraryTransfersTest, aStoppableJobShowsItsProgressAndStopsWhenAsked)
{
    QPointer<QPushButton> stop;
    // The single-shot timer runs once the event loop turns, which happens while the test waits. It
    // then waits for the Stop button to appear, checks that the bar shows the reported 3 of 10,
    // and clicks Stop.
    QTimer::singleShot(0, &window, [&] {
        testsupport::waitUntil([&] {
            stop = window.findChild<QPushButton*>(QStringLiteral("stopButton"));
            return stop && stop->isVisible();
        });
        ASSERT_TRUE(stop);
        auto* bar = window.findChild<QProgressBar*>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->maximum(), 10);
        EXPECT_EQ(bar->value(), 3);
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    std::optional<int> reached;
    LibraryJob::startStoppable<int>(
        &window, QStringLiteral("Working"), QStringLiteral("Working…"), &window,
        [](const LibraryJob::Progress& progress) {
            // The job reports its progress once and then loops until Stop is seen; the 3 it
            // returns is handed to the result callback.
            progress.report(3, 10);
            while (!progress.stopRequested())
                QThread::msleep(5);
            return 3;
        },
        [&reached](int result) { reached = result; });
    ASSERT_TRUE(testsupport::waitUntil([&reached] { return reached.has_value(); }));
    EXPECT_EQ(reached, 3);
    // Once the job has ended, quitting is no longer refused.
    EXPECT_FALSE(QuitRefusalRegistry::instance().isBusy());
}

// The library may go while its jobs run: their sheets end with it, their outcomes are dropped,
// and quitting is allowed again once the work is over.
TEST_F(LibraryTransfersTest, jobsWhoseLibraryGoesEndTheirSheetsAndDropTheirOutcomes)
{
    DBEntry* everything = makeEverything();
    const QString outside = librarytest::makeBundle(temp.path(), QStringLiteral("Books.cardexo"));
    int heard = 0;
    const auto done = [&heard](bool) { ++heard; };
    // Two jobs, an import and a CSV export, each show their own progress sheet and keep quitting
    // refused while they run.
    ASSERT_TRUE(transfers().importCardexoFile(outside, done));
    transfers().exportCSVFile(scratch(QStringLiteral("gone.csv")), CsvEncoding::Utf8, true, false,
                              everything->name, done);
    const auto sheetsShown = [this] {
        int shown = 0;
        for (const ProgressSheet* sheet : window.findChildren<ProgressSheet*>())
            shown += sheet->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(sheetsShown(), 2);
    EXPECT_TRUE(QuitRefusalRegistry::instance().isBusy());
    // Ending the controller hides both sheets at once, before either job could answer.
    controller.reset(); // before any outcome could come back
    EXPECT_EQ(sheetsShown(), 0);
    EXPECT_TRUE(testsupport::waitUntil([] { return !QuitRefusalRegistry::instance().isBusy(); }));
    // Waiting for the pool lets the stopped run finish. The short wait that follows delivers any
    // queued outcome, so the zero count shows that neither callback ran.
    EXPECT_TRUE(Background::longRunPool()->waitForDone(testsupport::scaled(30000)))
        << "the stopped run";
    QTest::qWait(20);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(Alert::TestHook::shown().isEmpty());
}

TEST_F(LibraryTransfersTest, exportingOntoOrIntoTheSourceIsRefusedAndTheSourceKept)
{
    const QString source = librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"));
    librarytest::makeFile(source + QStringLiteral("/images"), QStringLiteral("7"));
    controller->reloadDbArray();
    DBEntry* books = entry(QStringLiteral("Books.cardexo"));
    // The first target is the source bundle itself; the second lies inside its images folder. Both
    // exports fail with an error alert and leave the source's files as they were.
    for (const QString& target : {source, source + QStringLiteral("/images/inner.cardexo")}) {
        EXPECT_FALSE(exported(books, target)) << target.toStdString();
        EXPECT_EQ(lastAlert().messageText, QStringLiteral("Error"));
        EXPECT_EQ(folderEntries(source), (QStringList{"database.db", "images"}));
        EXPECT_EQ(folderEntries(source + QStringLiteral("/images")), QStringList{"7"});
    }
    // A folder that holds the source is refused too.
    EXPECT_EQ(BundleFiles::exportBundle(source, folder), BundleFiles::ExportResult::Refused);
    EXPECT_EQ(folderEntries(folder), QStringList{"Books.cardexo"});
}

TEST_F(LibraryTransfersTest, anExportReplacesAnOldCopyOnlyWithACompleteOne)
{
    const QString source = librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"));
    controller->reloadDbArray();
    const QString target = scratch(QStringLiteral("Out.cardexo"));
    librarytest::makeFolder(temp.path(), QStringLiteral("Out.cardexo"));
    // Out.cardexo already exists and holds a file named "old", which a failed export must leave in
    // place.
    librarytest::makeFile(target, QStringLiteral("old"));
    // Something already at the copy's passing name makes the export fail: the old copy stays.
    librarytest::makeFile(temp.path(), QStringLiteral("Out.cardexo_temp"));
    EXPECT_FALSE(exported(entry(QStringLiteral("Books.cardexo")), target));
    EXPECT_EQ(folderEntries(target), QStringList{"old"});
    QFile::remove(target + QStringLiteral("_temp"));
    // The panel is offered the name "Books" and answers a path without an extension; ".cardexo" is
    // added to it.
    SaveFilePanel::setPanel([&](const QString& name) {
        EXPECT_EQ(name, QStringLiteral("Books"));
        return std::optional<QString>(scratch(QStringLiteral("Out"))); // extension added
    });
    // The second argument selects the kind of export. Here it produces a bundle that replaces the
    // old copy's contents and leaves no staged name behind.
    controller->exportDB(entry(QStringLiteral("Books.cardexo")), 0);
    EXPECT_TRUE(testsupport::waitUntil([] {
        return !Alert::TestHook::shown().isEmpty() &&
               lastAlert().informativeText == QStringLiteral("Database exported successfully");
    }));
    EXPECT_EQ(folderEntries(target), (QStringList{"database.db", "images"}));
    EXPECT_EQ(folderEntries(temp.path()), QStringList{"Out.cardexo"});
}

// An export reads the bundle on someone's behalf: an old file leaves as it is, and this
// computer's copy waits for its window's own open, which shows the conversion and can stop it.
TEST_F(LibraryTransfersTest, anOldBundleIsExportedAsItIsAndLeftForItsWindowsOpen)
{
    const QString source = librarytest::makeBundle(folder, QStringLiteral("Old.cardexo"));
    // The source is an older bundle with user_version 0. Its one record names picture 12, while
    // picture 13 belongs to no record.
    librarytest::exec(source, "PRAGMA user_version = 0");
    librarytest::exec(source,
                      QStringLiteral("INSERT INTO fields_table (id, field_name, "
                                     "field_type, field_structure, length, order_index) "
                                     "VALUES (1, 'Photo', 7, X'%1', 0, 1)")
                          .arg(QString::fromLatin1(Plist::toBinary(QVariantList{}).toHex())));
    librarytest::exec(source, "ALTER TABLE data_table ADD COLUMN `1`");
    librarytest::exec(source,
                      "INSERT INTO data_table (create_date, edit_date, `1`) VALUES (1, 0, 12)");
    const QByteArray png = testsupport::largeBlankPng(64, 64);
    writeFile(source + QStringLiteral("/images/12"), png);
    writeFile(source + QStringLiteral("/images/13"), png); // no record names it
    controller->reloadDbArray();
    const QString target = scratch(QStringLiteral("Out.cardexo"));
    ASSERT_TRUE(exported(entry(QStringLiteral("Old.cardexo")), target));
    // The export leaves out the picture no record names, from the copy only.
    EXPECT_EQ(folderEntries(source + QStringLiteral("/images")), (QStringList{"12", "13"}));
    EXPECT_EQ(folderEntries(target + QStringLiteral("/images")), QStringList{"12"});
    // Both the source and the exported copy keep picture 12 unchanged and user_version 0, so the
    // export converts neither of them.
    for (const QString& copy : {source, target}) {
        SCOPED_TRACE(copy.toStdString());
        EXPECT_EQ(readFile(copy + QStringLiteral("/images/12")), png);
        EXPECT_EQ(templatetest::firstValue(copy, "PRAGMA user_version"), QStringLiteral("0"));
    }
}

// --- Templates ----------------------------------------------------------------------------------

TEST_F(LibraryTransfersTest, aTemplateNameHeldOnDiskIsNotReplacedNorDeleted)
{
    librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"));
    controller->reloadDbArray();
    // Put into `Models` after the template list was read.
    writeFile(QDir(models).filePath(QStringLiteral("Books.cardexoTemplate")), "not mine");
    // The queued answer types "Books". The first prompt proposed "Books 1", and the export still
    // uses "Books 1", leaving the file already in Models byte for byte unchanged.
    Alert::TestHook::pushAnswer(0, QStringLiteral("Books"));
    controller->exportDB(entry(QStringLiteral("Books.cardexo")), 2);
    ASSERT_TRUE(testsupport::waitUntil([] { return Alert::TestHook::shown().size() >= 2; }));
    const QList<AlertRequest> shown = Alert::TestHook::shown();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown.first().textFieldValue, QStringLiteral("Books 1"));
    EXPECT_EQ(readFile(QDir(models).filePath(QStringLiteral("Books.cardexoTemplate"))), "not mine");
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("Template exported as “Books 1”"));
    EXPECT_EQ(std::unique_ptr<QMessageBox>(Alert::build(lastAlert()))->icon(),
              QMessageBox::Information);
    const QString made = QDir(models).filePath(QStringLiteral("Books 1.cardexoTemplate"));
    QTemporaryDir copy;
    // The template is a single database file; copied as database.db into a folder, it can be
    // opened by rowCount, which takes a folder. A template keeps no records and no general info.
    ASSERT_TRUE(QFile::copy(made, QDir(copy.path()).filePath(QStringLiteral("database.db"))));
    EXPECT_EQ(rowCount(copy.path(), "data_table"), 0);
    EXPECT_EQ(rowCount(copy.path(), "general_info"), 0);
}

TEST_F(LibraryTransfersTest, importingATemplateBesideOneOfItsNameNumbersIt)
{
    // An existing template file named Recipes holds "mine". The imported template of the same name
    // is numbered "Recipes 1", and the existing file keeps its bytes.
    writeFile(QDir(models).filePath(QStringLiteral("Recipes.cardexoTemplate")), "mine");
    controller->reloadDbArray();
    const QString outside = scratch(QStringLiteral("Recipes.cardexoTemplate"));
    ASSERT_TRUE(QFile::copy(TemplateLibrary::emptyDatabasePath(), outside));
    controller->importTemplate(outside);
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Database template “Recipes” imported successfully"));
    EXPECT_EQ(folderEntries(models),
              (QStringList{"Recipes 1.cardexoTemplate", "Recipes.cardexoTemplate"}));
    EXPECT_EQ(readFile(QDir(models).filePath(QStringLiteral("Recipes.cardexoTemplate"))), "mine");
}

// --- CSV ----------------------------------------------------------------------------------------

TEST_F(LibraryTransfersTest, aCsvRoundTripKeepsEveryValue)
{
    DBEntry* everything = makeEverything();
    ASSERT_TRUE(everything);
    const QString first = scratch(QStringLiteral("first.csv"));
    ASSERT_TRUE(csvExported(first, CsvEncoding::Utf8, true, everything));
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Database “Everything” exported successfully"));

    CsvImport csv;
    csv.setFieldsLabel(true);
    // The first line is read as labels, so the file must give back the three records.
    ASSERT_EQ(csv.read(first, std::nullopt), CsvReader::Read);
    ASSERT_EQ(csv.recordCount(), 3);
    DBManager original;
    ASSERT_TRUE(original.openDB(bundle(everything->name)));
    const FieldStructure& fields = original.structure().dbStructure();
    ASSERT_EQ(csv.columnCount(), fields.size());
    // Column 0 keeps its default; every other column gets the type of the matching original field.
    for (int i = 1; i < fields.size(); ++i)
        csv.setColumnPopUpIndex(i, CsvImport::popUpIndexOf(fields.at(i).type));
    const QString copyPath = bundle(QStringLiteral("Copy.cardexo"));
    // 5000 is the import time; it becomes the copy's edit date and the base of its creation times.
    ASSERT_TRUE(CsvImport::createDatabase(csv.plan(), copyPath, 5000));

    DBManager copy;
    ASSERT_TRUE(copy.openDB(copyPath));
    ASSERT_TRUE(copy.records().loadDbData());
    ASSERT_EQ(copy.structure().dbStructure().size(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(copy.structure().dbStructure().at(i).name, fields.at(i).name);
        EXPECT_EQ(copy.structure().dbStructure().at(i).type, fields.at(i).type);
    }
    // Numbers as their shortest text, check boxes as words (whatever their caption).
    EXPECT_TRUE(readFile(first).contains("\nCy,x,y,-7,")) << readFile(first).toStdString();
    // This is the "Ann" row: choice index 1 is written as "Blue", its check box as "Yes", and its
    // password in clear because passwords were asked for.
    EXPECT_TRUE(readFile(first).contains(",Blue,Yes,secret,")) << readFile(first).toStdString();
    // Written again, the copy gives the very same file: text, number, date, time, date and
    // time, choice and check box values came back.
    const QString second = scratch(QStringLiteral("second.csv"));
    // Written again from the copy with the same options, the file must match the first export byte
    // for byte.
    EXPECT_EQ(CsvWriter::createCSVToFile(second, copy.structure().dbStructure(), true, true,
                                         copy.records().dbData(), CsvEncoding::Utf8, {}),
              CsvWriter::Written);
    EXPECT_EQ(readFile(second).toStdString(), readFile(first).toStdString());
    ASSERT_TRUE(original.records().loadDbData());
    // Field 8 is the check box. Its values are compared record by record as text between the copy
    // and the original.
    const qint64 checkId = copy.structure().dbStructure().at(8).id;
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(copy.records().dbData().at(r)->value(checkId).toString(),
                  original.records().dbData().at(r)->value(fields.at(8).id).toString());
    // Imported from CSV, the database was edited at the import.
    EXPECT_EQ(copy.datesAndIcon().editDate().toSecsSinceEpoch(), 5000);
    // The file's order is the creation order.
    ASSERT_EQ(copy.records().dbData().size(), 3);
    // The records were created at 4996 and 4998 for the first and third; each is a second after
    // the one before it, and all precede the import time.
    EXPECT_EQ(copy.records().dbData().at(0)->created, 5000 - 4);
    EXPECT_EQ(copy.records().dbData().at(2)->created, 5000 - 2);
    const qint64 chooseId = copy.structure().dbStructure().at(7).id;
    // Choice items follow first appearance in the file. Row 0 has Blue, row 1 none, and row 2 Red,
    // so the items are Blue then Red, and row 1 stores -1.
    EXPECT_EQ(copy.structure().dbStructure().at(7).chooseItems(), (QStringList{"Blue", "Red"}));
    EXPECT_EQ(copy.records().dbData().at(1)->value(chooseId).toLongLong(), -1);
}

TEST_F(LibraryTransfersTest, passwordsNeedTheAccessCodeWhenProtected)
{
    DBEntry* everything = makeEverything();
    // With Protect on, an export that includes passwords has no access code to check. It fails
    // without creating the file; the same export without passwords succeeds and leaves "secret"
    // out.
    Settings::instance().setValue(SettingsKey::Protect, true);
    const QString file = scratch(QStringLiteral("out.csv"));
    // No access-code prompt here to prove the owner: nothing is written.
    EXPECT_FALSE(csvExported(file, CsvEncoding::Utf8, true, everything));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(csvExported(file, CsvEncoding::Utf8, false, everything));
    EXPECT_FALSE(readFile(file).contains("secret"));
}

TEST_F(LibraryTransfersTest, theEncodingQuestionCancelledReportsTheEncoding)
{
    DBEntry* everything = makeEverything();
    // Answer 0 to the encoding question cancels. "Béla" holds a character ASCII cannot encode, so
    // the export fails with the encoding alert.
    Alert::TestHook::pushAnswer(0); // Cancel
    EXPECT_FALSE(
        csvExported(scratch(QStringLiteral("a.csv")), CsvEncoding::Ascii, false, everything));
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Error: records content doesn't conform with the chosen encoding."));
}

TEST_F(LibraryTransfersTest, aFailedCsvImportRemovesItsBundleAndARetryGivesTheSameDatabase)
{
    const QString csvPath = scratch(QStringLiteral("in.csv"));
    writeFile(csvPath, "Colour,Name\nRed,Ann\n,Bob\nBlue,Cy\nRed,Di\n");
    CsvImport csv;
    csv.setFieldsLabel(true);
    ASSERT_EQ(csv.read(csvPath, std::nullopt), CsvReader::Read);
    // Column 1 (Name) becomes the main field, and the popup index 11 types column 0 as a choice.
    csv.setMainColumn(1);
    csv.setColumnPopUpIndex(0, 11); // choose
    const CsvImport::Plan plan = csv.plan();

    // An empty database whose records cannot be stored.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    QTemporaryDir broken;
    const QString staged = QDir(broken.path()).filePath(QStringLiteral("database.db"));
    ASSERT_TRUE(QFile::copy(TemplateLibrary::emptyDatabasePath(), staged));
    // The copy is made owner-writable so the trigger can be added to it.
    QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner);
    {
        SqlConnection db = SQLiteHelper::openDbAtPath(broken.path());
        ASSERT_TRUE(SQLiteHelper::executeSql(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON data_table BEGIN SELECT "
                           "RAISE(ABORT, 'no'); END"),
            db));
    }
    // The refusing file is renamed None.db inside the folder that is then set as the built-in
    // templates folder.
    ASSERT_TRUE(QFile::rename(staged, QDir(broken.path()).filePath(QStringLiteral("None.db"))));
    const QString path = bundle(QStringLiteral("Colours.cardexo"));
    TemplateLibrary::setBuiltInFolder(broken.path());
    // The failed creation leaves no bundle at the target path.
    EXPECT_FALSE(CsvImport::createDatabase(plan, path, 100));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The build's templates folder is restored for the retry and for later tests.
    TemplateLibrary::setBuiltInFolder(QStringLiteral(CARDEXO_TEMPLATES_DIR));
    // The sheet still shows what it read, and a retry works on it.
    EXPECT_EQ(csv.reader().data().at(1), (QStringList{"Red", "Ann"}));
    EXPECT_EQ(csv.previewText(1, 0), QStringLiteral("Ann"));
    ASSERT_TRUE(CsvImport::createDatabase(csv.plan(), path, 100));
    DBManager store;
    ASSERT_TRUE(store.openDB(path));
    ASSERT_TRUE(store.records().loadDbData());
    ASSERT_EQ(store.structure().dbStructure().size(), 2);
    EXPECT_EQ(store.structure().dbStructure().at(0).name, QStringLiteral("Name"));
    EXPECT_EQ(store.structure().dbStructure().at(1).chooseItems(), (QStringList{"Red", "Blue"}));
    QList<qint64> choices;
    for (const RecordPtr& r : store.records().dbData())
        choices.append(r->value(store.structure().dbStructure().at(1).id).toLongLong());
    // Red, empty, Blue, Red become 0, -1, 1, 0: each new word gets the next index in order of
    // appearance, and an empty cell gets -1.
    EXPECT_EQ(choices, (QList<qint64>{0, -1, 1, 0}));
    EXPECT_EQ(store.records().dbData().at(0)->value(1).toString(), QStringLiteral("Ann"));
}

TEST_F(LibraryTransfersTest, emptyAndRepeatedLabelsGiveUniqueFieldNames)
{
    CsvImport::Plan plan;
    plan.fieldsLabel = true;
    plan.columns = {{"Field 0", FieldType::Main},
                    {"Field 1", FieldType::SmallText},
                    {"Field 2", FieldType::SmallText},
                    {"Field 3", FieldType::SmallText}};
    plan.rows = {{"Name", "Name", "", "Name"}, {"a", "b", "c", "d"}};
    // Labels come from the first row. A repeated label gets " 1", " 2" in turn, and an empty label
    // falls back to the column's own name, "Field 2".
    EXPECT_EQ(CsvImport::fieldNames(plan), (QStringList{"Name", "Name 1", "Field 2", "Name 2"}));
    ASSERT_TRUE(CsvImport::createDatabase(plan, bundle(QStringLiteral("Dup.cardexo")), 100));
    DBManager store;
    ASSERT_TRUE(store.openDB(bundle(QStringLiteral("Dup.cardexo"))));
    EXPECT_EQ(store.structure().dbStructure().size(), 4);
}

struct ConversionCase {
    const char* name;
    FieldType type;
    // cell is the raw CSV text, preview is what the sheet must show for it, and stored is what the
    // database must receive.
    const char* cell;
    const char* preview;
    QVariant stored;
};

class CsvConversionTest : public ::testing::TestWithParam<ConversionCase> {
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        tzset();
        // A German locale makes the comma the decimal mark and German month names the readable
        // ones.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // The C locale is restored so later suites do not inherit German.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The preview shows a cell as it will be stored; a number, date or time column whose cell does
// not read as one stays text, so the preview shows the cell as it is.
TEST_P(CsvConversionTest, previewAndImportConvertEachType)
{
    const ConversionCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("conv.csv"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file has a single row, "m" and the quoted cell. With no labels, record 0 is that row
        // and column 1 gets the case's type.
        file.write(QByteArray("m,\"") + c.cell + "\"\n");
    }
    CsvImport csv;
    ASSERT_EQ(csv.read(path, std::nullopt), CsvReader::Read);
    csv.setColumnPopUpIndex(1, CsvImport::popUpIndexOf(c.type));
    EXPECT_EQ(csv.previewText(1, 0), QString::fromUtf8(c.preview));
    // storedValue converts the raw cell by type alone, without the reader.
    EXPECT_EQ(CsvImport::storedValue(c.type, QString::fromUtf8(c.cell)), c.stored);
}

// Dates are stored as seconds since the epoch in UTC, so 2 Jan 1970 gives 86400. Times are stored
// on 1 Jan 2000, so 13:05 gives 946684800 + 47100 = 946731900. A date and time adds them, 86400 +
// 47100 = 133500. An English month under German, 31 February, and 24:00 all fail to read and store
// empty.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvConversionTest,
    ::testing::Values(
        ConversionCase{"number", FieldType::Number, "3,5", "3.5", QStringLiteral("3.5")},
        ConversionCase{"numberWithSpace", FieldType::Number, "1 000", "1000",
                       QStringLiteral("1000")},
        ConversionCase{"numberWithExponent", FieldType::Number, "1e3", "1000",
                       QStringLiteral("1000")},
        ConversionCase{"numberAsWritten", FieldType::Number, "-0.25", "-0.25",
                       QStringLiteral("-0.25")},
        ConversionCase{"notANumber", FieldType::Number, "abc", "abc", QString()},
        ConversionCase{"date", FieldType::Date, "2 Januar 1970", "2 Januar 1970",
                       QStringLiteral("86400")},
        ConversionCase{"numericDate", FieldType::Date, "02/01/1970", "2 Januar 1970",
                       QStringLiteral("86400")},
        ConversionCase{"oneDigitDay", FieldType::Date, "2/02/2020", "2 Februar 2020",
                       QStringLiteral("1580601600")},
        ConversionCase{"shortLocaleDate", FieldType::Date, "2.2.20", "2 Februar 2020",
                       QStringLiteral("1580601600")},
        ConversionCase{"yearFirstDate", FieldType::Date, "2020-2-03", "3 Februar 2020",
                       QStringLiteral("1580688000")},
        ConversionCase{"dayThatDoesNotExist", FieldType::Date, "31/02/2020", "31/02/2020",
                       QString()},
        ConversionCase{"notADate", FieldType::Date, "soon", "soon", QString()},
        ConversionCase{"time", FieldType::Time, "13:05", "13:05", QStringLiteral("946731900")},
        ConversionCase{"oneDigitHour", FieldType::Time, "9:07", "09:07",
                       QStringLiteral("946717620")},
        ConversionCase{"timeWithSeconds", FieldType::Time, "09:07:30", "09:07",
                       QStringLiteral("946717650")},
        ConversionCase{"hourPastTheDay", FieldType::Time, "24:00", "24:00", QString()},
        ConversionCase{"dateTimeInTheUsersLanguage", FieldType::DateTime, "2 Januar 1970 13:05",
                       "2 Januar 1970 13:05", QVariantList{"133500", "133500"}},
        ConversionCase{"dateTimeOneDigit", FieldType::DateTime, "2/02/2020 9:07",
                       "2 Februar 2020 09:07", QVariantList{"1580634420", "1580634420"}},
        ConversionCase{"dateWithoutTime", FieldType::DateTime, "2 Januar 1970", "2 Januar 1970",
                       QVariantList{"86400", ""}},
        ConversionCase{"timeWithoutDate", FieldType::DateTime, " 13:05", "13:05",
                       QVariantList{"", "946731900"}},
        ConversionCase{"dateTimeInEnglish", FieldType::DateTime, "2 January 1970 13:05",
                       "2 January 1970 13:05", QVariantList{"", ""}},
        ConversionCase{"checkboxNumber", FieldType::Checkbox, "2", "\u2713", QStringLiteral("1")},
        ConversionCase{"checkboxWord", FieldType::Checkbox, "yEs", "\u2713", QStringLiteral("1")},
        ConversionCase{"checkboxZero", FieldType::Checkbox, "0", "", QStringLiteral("0")},
        ConversionCase{"checkboxNo", FieldType::Checkbox, "no", "", QStringLiteral("0")}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// A file of the kind users bring: one-digit days and hours, spaced and exponent numbers, and a
// column whose last cell is no date. Nothing that was not empty is stored empty or 0.
TEST_F(LibraryTransfersTest, everyCellOfATypedColumnIsStoredAsThePreviewShowsIt)
{
    qputenv("TZ", "UTC");
    tzset();
    // UK English reads numeric dates day first. The locale is set back to C at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    CsvImport csv;
    csv.setFieldsLabel(true);
    ASSERT_EQ(csv.read(QStringLiteral(CARDEXO_LIBRARY_FIXTURES "/values.csv"), std::nullopt),
              CsvReader::Read);
    ASSERT_EQ(csv.columnCount(), 5);
    const QList<FieldType> chosen{FieldType::Main, FieldType::Date, FieldType::Time,
                                  FieldType::Number, FieldType::Date};
    for (int i = 1; i < chosen.size(); ++i)
        csv.setColumnPopUpIndex(i, CsvImport::popUpIndexOf(chosen.at(i)));
    // The last record's "soon" makes column 4 plain text, so every cell of that column keeps its
    // written form, "2/02/2020" included.
    EXPECT_EQ(csv.effectiveType(4), FieldType::SmallText) << "\"soon\" is no date";
    QStringList previews;
    for (int r = 0; r < csv.recordCount(); ++r)
        for (int c = 1; c < 5; ++c)
            previews.append(csv.previewText(c, r));
    // Four columns by four records. The third record is all empty, and a cell that reads is shown
    // in the locale's long form.
    EXPECT_EQ(previews, (QStringList{"2 February 2020", "09:07", "1000", "2/02/2020",
                                     "12 November 2019", "13:45", "1000", "12/11/2019", "", "", "",
                                     "", "3 April 2021", "00:05", "-0.25", "soon"}));

    const QString path = bundle(QStringLiteral("Values.cardexo"));
    ASSERT_TRUE(CsvImport::createDatabase(csv.plan(), path, 5000));
    DBManager store;
    ASSERT_TRUE(store.openDB(path));
    ASSERT_TRUE(store.records().loadDbData());
    const FieldStructure& fields = store.structure().dbStructure();
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields.at(4).type, FieldType::SmallText);
    QStringList stored;
    for (const RecordPtr& record : store.records().dbData())
        for (int c = 1; c < 5; ++c)
            stored.append(ValueConversions::numberText(record->value(fields.at(c).id).toString()));
    // The store keeps a number field as a real: an empty one reads 0.
    EXPECT_EQ(stored, (QStringList{"1580601600", "946717620", "1000", "2/02/2020", "1573516800",
                                   "946734300", "1000", "12/11/2019", "", "", "0", "", "1617408000",
                                   "946685100", "-0.25", "soon"}));
    QLocale::setDefault(QLocale::c());
}

TEST(CsvNumberReaderTest, theNumberReaderCanBeReplaced)
{
    // The replacement reads only the word "seven", as 7.
    CsvImport::setNumberReader([](const QString& text) -> std::optional<double> {
        return text == QLatin1String("seven") ? std::optional<double>(7) : std::nullopt;
    });
    EXPECT_EQ(CsvImport::storedValue(FieldType::Number, QStringLiteral("seven")),
              QVariant(QStringLiteral("7")));
    // An empty function puts the default reader back, which does not read "seven" and stores an
    // empty string.
    CsvImport::setNumberReader({});
    EXPECT_EQ(CsvImport::storedValue(FieldType::Number, QStringLiteral("seven")),
              QVariant(QString()));
}

// --- The import sheet ---------------------------------------------------------------------------

class RecordingDelegate : public ImportCSVControllerDelegate {
public:
    void importedCSVDB(const QString& bundlePath) override { imported.append(bundlePath); }
    QStringList imported;
};

TEST_F(LibraryTransfersTest, theImportSheetDetectsPreviewsAndCreatesTheDatabase)
{
    const QString csvPath = scratch(QStringLiteral("People.csv"));
    // A UTF-16 little-endian byte order mark comes first, then the 22 UTF-16 units of the text, 44
    // bytes, without the terminating zero.
    writeFile(csvPath,
              QByteArray("\xFF\xFE", 2) +
                  QByteArray::fromRawData(
                      reinterpret_cast<const char*>(u"Name;Age\nAnn;31\nBob;7\n"), 2 * 22));
    RecordingDelegate delegate;
    QPointer<ImportCSVWindowController> sheet = new ImportCSVWindowController;
    // Labels start off, so the names row counts as a record and the preview reports three. Turning
    // labels on leaves two, and "Age" becomes the second field's name.
    sheet->fieldsLabel()->setChecked(false);
    sheet->displayName(csvPath, &delegate, &window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isReading(); }));
    EXPECT_EQ(sheet->encodingPopUp()->currentData().toInt(), 0);
    // The semicolons are detected as the separator, and the database name comes from the file name
    // without ".csv".
    EXPECT_EQ(sheet->formatGroup()->checkedId(), CsvReader::Semicolon);
    EXPECT_EQ(sheet->dbName()->text(), QStringLiteral("People"));
    EXPECT_EQ(sheet->currentRecordText()->text(), QStringLiteral("Preview of record 1 of 3"));
    sheet->fieldsLabel()->setChecked(true);
    EXPECT_EQ(sheet->currentRecordText()->text(), QStringLiteral("Preview of record 1 of 2"));
    EXPECT_EQ(sheet->table()->item(1, ImportCSVWindowController::NameColumn)->text(),
              QStringLiteral("Age"));
    sheet->recordNavigation(1);
    EXPECT_EQ(sheet->table()->item(1, ImportCSVWindowController::PreviewColumn)->text(),
              QStringLiteral("7"));
    // Next is disabled on the last record.
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    // A taken name is refused before anything is made.
    librarytest::makeBundle(folder, QStringLiteral("People.cardexo"));
    // A bundle created after the sheet opened takes the name "People", so import refuses it before
    // anything is made.
    EXPECT_FALSE(sheet->import());
    EXPECT_EQ(lastAlert().messageText, QStringLiteral("The name “People” is already taken."));
    sheet->dbName()->setText(QStringLiteral("People 2"));
    ASSERT_TRUE(sheet->import());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.imported.isEmpty(); }));
    EXPECT_EQ(delegate.imported, QStringList{bundle(QStringLiteral("People 2.cardexo"))});
    // The labels choice is saved for the next import.
    EXPECT_EQ(Settings::instance().mapValue(SettingsKey::CsvImport).value("labels"), true);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The sheet deletes itself later, so deferred deletions are flushed until the guarded
        // pointer becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull();
    }));
}

// The sheet may be closed while its file is read on a worker: the read ends first, and its
// answer finds no sheet.
TEST_F(LibraryTransfersTest, aSheetClosedWhileItsFileIsReadGoesWithoutItsAnswer)
{
    const QString csvPath = scratch(QStringLiteral("Long.csv"));
    QByteArray rows;
    // Twenty thousand rows keep the worker reading when the sheet is deleted on the very next
    // line.
    for (int i = 0; i < 20000; ++i)
        rows += "name " + QByteArray::number(i) + ";" + QByteArray::number(i * 7) + "\n";
    writeFile(csvPath, rows);
    auto* sheet = new ImportCSVWindowController;
    sheet->displayName(csvPath, nullptr, &window);
    delete sheet;
    // Once the worker ends, processEvents delivers its queued answer, which must find no sheet.
    testsupport::waitForBackgroundWork();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.findChildren<ImportCSVWindowController*>().isEmpty());
}

TEST_F(LibraryTransfersTest, aNamesRowAloneIsEmpty)
{
    const QString csvPath = scratch(QStringLiteral("Only.csv"));
    writeFile(csvPath, "a,b\n");
    QPointer<ImportCSVWindowController> sheet = new ImportCSVWindowController;
    // With labels on, a lone names row leaves zero records, so the sheet says "Empty" and import
    // stays disabled.
    sheet->fieldsLabel()->setChecked(true);
    sheet->displayName(csvPath, nullptr, &window);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isReading(); }));
    EXPECT_EQ(sheet->currentRecordText()->text(), QStringLiteral("Empty"));
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    sheet->cancel();
}

TEST_F(LibraryTransfersTest, anImportedCsvDatabaseIsListedAndSelected)
{
    const QString csvPath = scratch(QStringLiteral("List.csv"));
    writeFile(csvPath, "x\ny\n");
    CsvImport csv;
    ASSERT_EQ(csv.read(csvPath, std::nullopt), CsvReader::Read);
    ASSERT_TRUE(CsvImport::createDatabase(csv.plan(), bundle(QStringLiteral("List.cardexo")), 9));
    // The bundle already exists on disk. importedCSVDB lists it and selects its entry.
    transfers().importedCSVDB(bundle(QStringLiteral("List.cardexo")));
    EXPECT_EQ(controller->selectedEntry(), entry(QStringLiteral("List.cardexo")));
}

// --- The options sheet --------------------------------------------------------------------------

TEST_F(LibraryTransfersTest, withExportCsvOffTheSavedOptionsAreUsedWithoutASheet)
{
    DBEntry* everything = makeEverything();
    // The saved options turn labels and passwords off and select encoding 0. ExportCSV off makes
    // the export use them without showing the options sheet.
    Settings::instance().setValue(
        SettingsKey::CsvExport, QVariantMap{{"labels", false}, {"encoding", 0}, {"passwd", false}});
    Settings::instance().setValue(SettingsKey::ExportCSV, false);
    SaveFilePanel::setPanel(
        [&](const QString&) { return std::optional<QString>(scratch(QStringLiteral("x"))); });
    controller->exportDB(everything, 1);
    ASSERT_TRUE(testsupport::waitUntil([] { return !Alert::TestHook::shown().isEmpty(); }));
    EXPECT_EQ(lastAlert().informativeText,
              QStringLiteral("Database “Everything” exported successfully"));
    const QByteArray bytes = readFile(scratch(QStringLiteral("x.csv")));
    // No label row is written, so the file opens with the byte order mark and then "Ann", the
    // first record's first cell, in UTF-16 little-endian.
    EXPECT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE"
                                            "A\0n\0n\0",
                                            8)));
    EXPECT_TRUE(window.findChildren<ExportCSVWindowController*>().isEmpty());
    // The setting is removed so later tests see the options sheet again.
    Settings::instance().remove(SettingsKey::ExportCSV);
}

// --- Archives -----------------------------------------------------------------------------------

namespace {

struct Entry {
    const char* name;
    int type; // AE_IFREG, AE_IFDIR, AE_IFLNK
    // link is the link's target, used only for link entries.
    const char* link = nullptr;
};

QString makeZip(const QString& path, const QList<Entry>& entries)
{
    // Return codes are not checked here; a malformed archive shows up in the unpacking result
    // instead.
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name);
        archive_entry_set_filetype(entry, mode_t(e.type));
        archive_entry_set_perm(entry, 0644);
        if (e.link)
            archive_entry_set_symlink(entry, e.link);
        // Regular files hold the two bytes "hi"; folders and links have size 0.
        archive_entry_set_size(entry, e.type == AE_IFREG ? 2 : 0);
        archive_write_header(a, entry);
        if (e.type == AE_IFREG)
            archive_write_data(a, "hi", 2);
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

struct ArchiveCase {
    const char* name;
    QList<Entry> entries;
    bool accepted;
    // rule is the text the refusal must report; it stays empty for an accepted archive.
    const char* rule = ""; // what a refusal says
};

const char* const kOutOfFolder = "the path of an entry leads out of its folder";
const char* const kOneFolder = "its entries are not all inside one database folder";

class BundleArchiveTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(BundleArchiveTest, onlyOneBundleFolderOfPlainEntriesIsUnpacked)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    const QString zip =
        makeZip(QDir(dir.path()).filePath(QStringLiteral("B.cardexo.zip")), GetParam().entries);
    QString problem;
    const QString bundle = BundleArchive::unzipBundle(
        zip, QDir(dir.path()).filePath(QStringLiteral("out")), {}, &problem);
    EXPECT_EQ(!bundle.isEmpty(), GetParam().accepted);
    EXPECT_EQ(problem, QString::fromUtf8(GetParam().rule));
    // Nothing ever lands outside the folder given.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"B.cardexo.zip", "out"}));
}

// An archive holding only a file below B.cardexo is accepted, since the folder itself needs no
// entry of its own. A folder named just ".cardexo" is not a bundle folder.
INSTANTIATE_TEST_SUITE_P(
    Table, BundleArchiveTest,
    ::testing::Values(
        ArchiveCase{"plain", {{"B.cardexo/", AE_IFDIR}, {"B.cardexo/database.db", AE_IFREG}}, true},
        ArchiveCase{"withoutFolderEntry", {{"B.cardexo/images/1", AE_IFREG}}, true},
        ArchiveCase{"dotDot", {{"B.cardexo/../../evil", AE_IFREG}}, false, kOutOfFolder},
        ArchiveCase{"absolute", {{"/tmp/B.cardexo/x", AE_IFREG}}, false, kOutOfFolder},
        ArchiveCase{"link", {{"B.cardexo/l", AE_IFLNK, "/etc/passwd"}}, false, "it holds a link"},
        ArchiveCase{"twoBundles",
                    {{"A.cardexo/x", AE_IFREG}, {"B.cardexo/x", AE_IFREG}},
                    false,
                    kOneFolder},
        ArchiveCase{"noBundle", {{"notes/x", AE_IFREG}}, false, kOneFolder},
        ArchiveCase{"fileAsBundle", {{"B.cardexo", AE_IFREG}}, false, kOneFolder},
        ArchiveCase{"hiddenName", {{".cardexo/x", AE_IFREG}}, false, kOneFolder},
        ArchiveCase{"empty", {}, false, "it holds no database folder"}),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return info.param.name; });

} // namespace

// --- Mail ---------------------------------------------------------------------------------------

class LibraryMailTest : public LibraryTransfersTest {
protected:
    void SetUp() override
    {
        LibraryTransfersTest::SetUp();
        // A stand-in for the desktop's mail hand-off: it keeps its arguments and a copy of each
        // attachment, as a mail program would.
        bin = scratch(QStringLiteral("bin"));
        inbox = scratch(QStringLiteral("inbox"));
        QDir().mkpath(bin);
        QDir().mkpath(inbox);
        const QString script = QDir(bin).filePath(QStringLiteral("xdg-email"));
        writeFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\n"
                                         "while [ $# -gt 0 ]; do\n"
                                         "  if [ \"$1\" = --attach ]; then cp \"$2\" '%1/'; fi\n"
                                         "  shift\ndone\n")
                              .arg(inbox)
                              .toUtf8());
        // The script is made executable by its owner only.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        // The script's folder goes first in PATH so that the script is the one found.
        qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
        // Each operation's private folder goes below a temporary folder of the test.
        qputenv("TMPDIR", QFile::encodeName(scratch(QStringLiteral("tmp"))));
        QDir().mkpath(scratch(QStringLiteral("tmp")));
        // Gone as soon as they are handed off, so that the tests see the folders go.
        MailHelper::setAttachmentLifetime(std::chrono::milliseconds(0));
    }
    void TearDown() override
    {
        // The attachment lifetime and PATH are put back, and TMPDIR is cleared, before the
        // fixture's own teardown.
        MailHelper::setAttachmentLifetime(std::chrono::minutes(5));
        qputenv("PATH", oldPath);
        qunsetenv("TMPDIR");
        LibraryTransfersTest::TearDown();
    }

    // The attachment paths handed to xdg-email, once it ended and the folders are gone.
    QStringList mailed()
    {
        const QString args = QDir(inbox).filePath(QStringLiteral("args"));
        // The wait ends when the script has run and every private folder below tmp is gone. The
        // attachments are the lines that follow each --attach.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return QFileInfo::exists(args) &&
                   folderEntries(scratch(QStringLiteral("tmp"))).isEmpty();
        }));
        const QStringList lines = QString::fromUtf8(readFile(args)).split('\n', Qt::SkipEmptyParts);
        QStringList attachments;
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines.at(i) == QLatin1String("--attach"))
                attachments.append(lines.at(i + 1));
        return attachments;
    }

    QString bin;
    QString inbox;
    QByteArray oldPath;
};

TEST_F(LibraryMailTest, aMailedBundleIsOneZipThatImportsBack)
{
    const QString source = librarytest::makeBundle(folder, QStringLiteral("Books.cardexo"));
    librarytest::makeFile(source + QStringLiteral("/images"), QStringLiteral("5"));
    controller->reloadDbArray();
    // With the first entry alone selected, type 0 mails the bundle as a single zip archive.
    controller->dbList()->selectOnly(0);
    controller->emailDBType(0);
    const QStringList attachments = mailed();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(QFileInfo(attachments.first()).fileName(), QStringLiteral("Books.cardexo.zip"));
    // The handed-off path no longer exists, but the copy in the inbox imports as "Books 1" beside
    // the original.
    EXPECT_FALSE(QFileInfo::exists(attachments.first())) << "the private folder is gone";
    const QString received = QDir(inbox).filePath(QStringLiteral("Books.cardexo.zip"));
    ASSERT_TRUE(imported(received));
    EXPECT_EQ(listed(), (QStringList{"Books 1.cardexo", "Books.cardexo"}));
    // A picture no record names does not come in.
    EXPECT_EQ(folderEntries(bundle(QStringLiteral("Books 1.cardexo/images"))), QStringList{});
}

TEST_F(LibraryMailTest, aMailedTemplateIsEmptied)
{
    makeEverything();
    controller->dbList()->selectOnly(0);
    // Type 2 mails a template; its data table arrives with no records.
    controller->emailDBType(2);
    const QStringList attachments = mailed();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(QFileInfo(attachments.first()).fileName(),
              QStringLiteral("Everything.cardexoTemplate"));
    QTemporaryDir copy;
    ASSERT_TRUE(QFile::copy(QDir(inbox).filePath(QStringLiteral("Everything.cardexoTemplate")),
                            QDir(copy.path()).filePath(QStringLiteral("database.db"))));
    EXPECT_EQ(rowCount(copy.path(), "data_table"), 0);
}

TEST_F(LibraryMailTest, aMailedCsvFileHoldsTheDatabase)
{
    makeEverything();
    Settings::instance().setValue(SettingsKey::ExportCSV, false);
    // Labels are on and the options sheet is skipped, so the mailed CSV begins with the first
    // field's label, "Name".
    Settings::instance().setValue(
        SettingsKey::CsvExport, QVariantMap{{"labels", true}, {"encoding", 1}, {"passwd", false}});
    controller->dbList()->selectOnly(0);
    controller->emailDBType(1);
    const QStringList attachments = mailed();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(QFileInfo(attachments.first()).fileName(), QStringLiteral("Everything.csv"));
    EXPECT_TRUE(
        readFile(QDir(inbox).filePath(QStringLiteral("Everything.csv"))).startsWith("Name,"));
    Settings::instance().remove(SettingsKey::ExportCSV);
}

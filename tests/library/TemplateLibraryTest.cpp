/*
 * Tests the template library and the name rules for templates and bundles. load lists an
 * empty-database entry first, then the 22 built-in templates, then the user templates found in
 * `Models`; the tests check names, editability, pictures, renaming, removal and reloading against
 * the files on disk. Each test starts from useBuiltTemplates, which empties `Models`, so the only
 * user templates are the ones the test copies in with addUserTemplate. Listing reads no pictures:
 * readLooks stands in for the reader that runs off the main thread, so it must run after the
 * listing and after any rename or add. The DatabaseNames tests cover usable names, the 255-byte
 * limit, free numbering and case-insensitive clashes.
 */
#include "LibraryTestSupport.h"
#include "TemplateTestSupport.h"

#include "DatabaseNames.h"
#include "TemplateFile.h"
#include "TemplateLibrary.h"

#include "FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Each call empties `Models` again, so a test calls it before copying in any templates of its own.
QString freshModels()
{
    return templatetest::useBuiltTemplates();
}

// A user template in `Models`: a copy of a built-in one.
QString addUserTemplate(const QString& models, const QString& fileName,
                        const QString& from = "Books")
{
    const QString path = QDir(models).filePath(fileName);
    // QFile::copy does not overwrite an existing file, so copying onto a name already present
    // fails this expectation; the path is returned either way.
    EXPECT_TRUE(QFile::copy(TemplateLibrary::builtInPath(from), path));
    return path;
}

// What the chooser's read off the main thread hands over: the pictures of every template that
// has none yet, from its file as it is now.
void readLooks(TemplateLibrary& library)
{
    // Looks are keyed by path, so takeLooks can give each one to the entry that has that path now;
    // a file that cannot be read still gets whatever readLook returns.
    QHash<QString, TemplateFile::Look> looks;
    for (const QString& path : library.pathsWithoutLook())
        looks.insert(path, TemplateFile::readLook(path));
    library.takeLooks(looks);
}

// Searches by path rather than by name, because two user files can share a name when only the case
// of their extension differs; answers -1 when no entry has the path.
int indexOfPath(const TemplateLibrary& library, const QString& path)
{
    for (int i = 0; i < library.count(); ++i) {
        if (library.at(i).path == path)
            return i;
    }
    return -1;
}

} // namespace

TEST(TemplateLibrary, listsNoneThenTheBuiltInTemplatesThenTheUsersOwn)
{
    const QString models = freshModels();
    addUserTemplate(models, "Mine.cardexoTemplate");
    addUserTemplate(models, "Loud.CARDEXOTEMPLATE");
    // A file without the template extension must not be listed, so the count below stays at 25,
    // not 26.
    librarytest::makeFile(models, "notes.txt");
    TemplateLibrary library;
    library.load();
    // 1 + 22 + 2 is the None entry, the built-in templates and the two user copies; the extension
    // matches in any case, so the upper-case Loud file counts.
    ASSERT_EQ(library.count(), 1 + 22 + 2);
    readLooks(library);
    EXPECT_EQ(library.at(0).name, "None");
    EXPECT_EQ(library.at(0).path, TemplateLibrary::emptyDatabasePath());
    // None has no editable flag at all, and toMap leaves out the "e" key for it instead of writing
    // false.
    EXPECT_FALSE(library.at(0).editable.has_value());
    EXPECT_FALSE(library.at(0).toMap().contains("e"));
    // Built-in entries follow the order of builtInNames exactly and are never editable; their
    // icons are there only because readLooks ran above.
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(library.at(i + 1).name, TemplateLibrary::builtInNames().at(i));
        EXPECT_EQ(library.at(i + 1).editable, std::optional<bool>(false));
        EXPECT_FALSE(library.at(i + 1).icon().isNull()) << i;
    }
    EXPECT_EQ(TemplateLibrary::builtInNames().first(), "Accounts");
    EXPECT_EQ(TemplateLibrary::builtInNames().last(), "Vehicle Maintenance");
    // The test does not fix the order of the user templates among themselves, so the two names are
    // sorted before they are compared.
    QStringList users{library.at(23).name, library.at(24).name};
    users.sort();
    EXPECT_EQ(users, QStringList({"Loud", "Mine"}));
    EXPECT_TRUE(library.at(23).isEditable());
    EXPECT_TRUE(library.at(0).icon().isNull()); // the empty database has no icon
}

// Listing opens no template; the pictures asked for later must still be those of each file,
// under the path the entry has then.
TEST(TemplateLibrary, picturesAskedForAfterListingAreThoseOfTheTemplatesFile)
{
    const QString models = freshModels();
    addUserTemplate(models, "Mine.cardexoTemplate", "Recipes");
    addUserTemplate(models, "Other.cardexoTemplate", "Notes");
    TemplateLibrary library;
    library.load();
    // 25 is None, the 22 built-ins, Mine and Other.
    ASSERT_EQ(library.count(), 25);
    // Nothing is decoded until the pictures are read.
    EXPECT_TRUE(library.at(1).icon().isNull());
    readLooks(library);
    // Each entry's pictures must equal a fresh readLook of its own current path, and toMap exposes
    // the icon under "c".
    for (int i = 0; i < library.count(); ++i) {
        const TemplateFile::Look look = TemplateFile::readLook(library.at(i).path);
        EXPECT_EQ(library.at(i).icon(), look.icon) << i;
        EXPECT_EQ(library.at(i).background(), look.background) << i;
        const QVariantMap map = library.at(i).toMap();
        EXPECT_EQ(map.value("c").value<QImage>(), look.icon) << i;
    }
    // Mine and Late are both copies of Recipes, so the Recipes icon is the picture expected for
    // both.
    const QImage recipes = TemplateFile::readLook(TemplateLibrary::builtInPath("Recipes")).icon;
    ASSERT_FALSE(recipes.isNull());

    // Renamed before its pictures were first asked for: they come from the file's new place.
    TemplateLibrary renamed;
    // A second library whose pictures have not been read yet, so the rename, the add and the
    // removal below all happen before any look is taken.
    renamed.load();
    const int mine = renamed.names().indexOf("Mine");
    // The rename moves the file, so pathsWithoutLook later hands out the new path; a look keyed by
    // the old path would not reach the entry.
    ASSERT_EQ(renamed.renameTemplate(mine, "Yours"), TemplateLibrary::RenameResult::Renamed);
    // Added after the listing: whole as well.
    const int added =
        renamed.addTemplate(addUserTemplate(models, "Late.cardexoTemplate", "Recipes"));
    // A file gone before its pictures were read shows none, as an unreadable one does.
    const int other = renamed.names().indexOf("Other");
    // The file is deleted after listing, so its entry must end up with null pictures, as the
    // checks below require.
    ASSERT_TRUE(QFile::remove(renamed.at(other).path));
    readLooks(renamed);
    EXPECT_EQ(renamed.at(mine).icon(), recipes);
    EXPECT_EQ(renamed.at(added).icon(), recipes);
    EXPECT_TRUE(renamed.at(other).icon().isNull());
    EXPECT_TRUE(renamed.at(other).background().isNull());
}

TEST(TemplateLibrary, aTemplateExistsByItsNameInAnyLetterCase)
{
    const QString models = freshModels();
    addUserTemplate(models, "Mine.cardexoTemplate");
    TemplateLibrary library;
    library.load();
    // The None entry counts as a taken name too.
    EXPECT_TRUE(library.templateExists("None"));
    EXPECT_TRUE(library.templateExists("Contacts"));
    EXPECT_TRUE(library.templateExists("Mine"));
    EXPECT_TRUE(library.templateExists("contacts"));
    EXPECT_TRUE(library.templateExists("MINE"));
    // Only whole names match: "Mine 1" is free even though "Mine" exists.
    EXPECT_FALSE(library.templateExists("Mine 1"));
    // uniqueTemplateName asks the predicate: Contacts is taken, so the first number, 1, is
    // appended; Mine 1 is free, so it comes back unchanged.
    EXPECT_EQ(DatabaseNames::uniqueTemplateName(
                  "Contacts", [&](const QString& n) { return library.templateExists(n); }),
              "Contacts 1");
    EXPECT_EQ(DatabaseNames::uniqueTemplateName(
                  "Mine 1", [&](const QString& n) { return library.templateExists(n); }),
              "Mine 1");
}

TEST(TemplateLibrary, renamingMovesTheEntrysOwnFile)
{
    const QString models = freshModels();
    // Two user files that differ only in the case of their extension are both listed as Foo; the
    // rename must act on the one at `loud` and leave the other alone.
    const QString loud = addUserTemplate(models, "Foo.CARDEXOTEMPLATE");
    const QString other = addUserTemplate(models, "Foo.cardexoTemplate", "Notes");
    TemplateLibrary library;
    library.load();
    int index = indexOfPath(library, loud);
    // User templates come after None and the 22 built-ins, so their index is 23 or above.
    ASSERT_GE(index, 23);

    EXPECT_EQ(library.renameTemplate(index, "Bar"), TemplateLibrary::RenameResult::Renamed);
    EXPECT_EQ(library.at(index).name, "Bar");
    // The new file gets the standard-case extension, whatever the case of the old file's
    // extension.
    EXPECT_EQ(library.at(index).path, QDir(models).filePath("Bar.cardexoTemplate"));
    EXPECT_FALSE(QFileInfo::exists(loud));
    EXPECT_TRUE(QFileInfo::exists(other)); // the other "Foo" is not touched

    // The result is Unchanged for the exact current name, and Taken when another entry holds the
    // name in any case, here the other Foo.
    EXPECT_EQ(library.renameTemplate(index, "Bar"), TemplateLibrary::RenameResult::Unchanged);
    EXPECT_EQ(library.renameTemplate(index, "Foo"), TemplateLibrary::RenameResult::Taken);
    EXPECT_EQ(library.renameTemplate(index, "foo"), TemplateLibrary::RenameResult::Taken);
    // 300 characters plus the extension cannot fit in one file name, so the result is TooLong.
    EXPECT_EQ(library.renameTemplate(index, QString(300, 'x')),
              TemplateLibrary::RenameResult::TooLong);
    // A change of case alone renames the entry itself.
    EXPECT_EQ(library.renameTemplate(index, "BAR"), TemplateLibrary::RenameResult::Renamed);
    EXPECT_EQ(library.renameTemplate(index, "Bar"), TemplateLibrary::RenameResult::Renamed);
    // A user template of that name whose extension differs in case holds the name as well.
    const QString loudBaz = addUserTemplate(models, "Baz.CARDEXOTEMPLATE");
    // The reload lists the new Baz file; indices can shift, so Bar is looked up again by its path.
    library.reloadCustomTemplates();
    const int bar = indexOfPath(library, QDir(models).filePath("Bar.cardexoTemplate"));
    ASSERT_GE(bar, 23);
    // Baz is Taken even though its file uses an upper-case extension.
    EXPECT_EQ(library.renameTemplate(bar, "Baz"), TemplateLibrary::RenameResult::Taken);
    // With Baz gone, the list is reloaded and Bar is found again before the next rename.
    QFile::remove(loudBaz);
    library.reloadCustomTemplates();
    index = indexOfPath(library, QDir(models).filePath("Bar.cardexoTemplate"));
    // A built-in template's name is free in `Models`.
    EXPECT_EQ(library.renameTemplate(index, "Contacts"), TemplateLibrary::RenameResult::Renamed);
    // Empty and blank names, a leading dot and any slash are Unusable; the entry keeps the name
    // Contacts, as checked just after.
    for (const QString& bad : {QString(), QString("   "), QString(".hidden"), QString("a/b"),
                               QString("../Databases/x")}) {
        EXPECT_EQ(library.renameTemplate(index, bad), TemplateLibrary::RenameResult::Unusable)
            << bad.toStdString();
    }
    EXPECT_EQ(library.at(index).name, "Contacts");
    // Only two user files remain: the renamed one and the untouched Foo with the lower-case
    // extension.
    EXPECT_EQ(librarytest::folderEntries(models),
              QStringList({"Contacts.cardexoTemplate", "Foo.cardexoTemplate"}));
}

TEST(TemplateLibrary, removingDeletesOnlyTheEntrysOwnFile)
{
    const QString models = freshModels();
    const QString loud = addUserTemplate(models, "Foo.CARDEXOTEMPLATE");
    const QString other = addUserTemplate(models, "Foo.cardexoTemplate", "Notes");
    TemplateLibrary library;
    library.load();
    // The entry is chosen by path, so the other Foo file, with the lower-case extension, must
    // survive.
    library.removeTemplate(indexOfPath(library, loud));
    // There were 25 before the removal: None, the 22 built-ins and the two Foo files.
    EXPECT_EQ(library.count(), 24);
    EXPECT_FALSE(QFileInfo::exists(loud));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST(TemplateLibrary, reloadingKeepsTheBuiltInOnesAndRereadsModels)
{
    const QString models = freshModels();
    TemplateLibrary library;
    library.load();
    // With `Models` empty, only None and the 22 built-ins are listed.
    EXPECT_EQ(library.count(), 23);
    addUserTemplate(models, "New.cardexoTemplate");
    // reloadCustomTemplates picks up the file copied in after load and places it after the
    // built-ins.
    library.reloadCustomTemplates();
    ASSERT_EQ(library.count(), 24);
    EXPECT_EQ(library.at(23).name, "New");
    // addTemplate registers a file that is already in `Models` and returns its index, which is the
    // end of the list.
    const int added = library.addTemplate(addUserTemplate(models, "Later.cardexoTemplate"));
    EXPECT_EQ(added, 24);
    EXPECT_EQ(library.at(added).name, "Later");
    EXPECT_TRUE(library.at(added).isEditable());
}

TEST(DatabaseNames, aNameMustStayOneVisibleEntryOfItsFolder)
{
    // A name is usable when it makes exactly one visible entry in its folder: a leading dot, any
    // slash and blank names fail, while an inner dot or a backslash passes.
    const struct {
        const char* name;
        bool usable;
    } cases[] = {{"Books", true}, {"My Books 2", true}, {"Café ★", true}, {"a.b", true},
                 {"..x", false},  {".Books", false},    {"", false},      {"  ", false},
                 {"a/b", false},  {"/etc", false},      {"..", false},    {"x\\y", true}};
    for (const auto& c : cases)
        EXPECT_EQ(DatabaseNames::isUsable(QString::fromUtf8(c.name)), c.usable) << c.name;
    // The message quotes the rejected name in curly quotes.
    EXPECT_TRUE(DatabaseNames::unusableNameText(".x").contains("“.x”"));
}

TEST(DatabaseNames, aNewBundleTakesTheFirstFreeNumber)
{
    const QString folder = librarytest::freshDatabasesFolder();
    // A free base name gets the bundle extension with no number.
    EXPECT_EQ(DatabaseNames::uniqueBundleName(folder, "Contacts"), "Contacts.cardexo");
    librarytest::makeFolder(folder, "Contacts.cardexo");
    librarytest::makeFile(folder, "Contacts 1.cardexo");
    // A dangling link holds its name too.
    QFile::link(QDir(folder).filePath("gone"), QDir(folder).filePath("Contacts 2.cardexo"));
    // Contacts, Contacts 1 and the dangling link Contacts 2 are all taken, whether the entry is a
    // folder, a file or a broken link, so 3 is next.
    EXPECT_EQ(DatabaseNames::uniqueBundleName(folder, "Contacts"), "Contacts 3.cardexo");
    // Case alone does not make another name.
    EXPECT_EQ(DatabaseNames::uniqueBundleName(folder, "CONTACTS"), "CONTACTS 3.cardexo");
}

TEST(DatabaseNames, aNameFitsWhenItsFileNameHasAtMost255Bytes)
{
    // The limit applies to the whole UTF-8 file name, extension included, so the name itself can
    // take 255 bytes minus the extension's length.
    const QString ext = DatabaseNames::kBundleExtension;
    EXPECT_TRUE(DatabaseNames::fitsFileName(QString(255 - ext.size(), 'a'), ext));
    EXPECT_FALSE(DatabaseNames::fitsFileName(QString(256 - ext.size(), 'a'), ext));
    // Bytes count, not letters: "é" takes two.
    EXPECT_FALSE(DatabaseNames::fitsFileName(QString(124, QChar(0xE9)), ext));
    EXPECT_FALSE(DatabaseNames::fitsFileName(QString(300, 'a'), ext));
    EXPECT_TRUE(DatabaseNames::tooLongNameText("abc").contains("“abc”"));
    // Empty and blank names get the same message.
    EXPECT_TRUE(DatabaseNames::unusableNameText("").contains("cannot be empty"));
    EXPECT_TRUE(DatabaseNames::unusableNameText("  ").contains("cannot be empty"));
}

TEST(DatabaseNames, aNameIsTakenInAnyLetterCaseExceptByTheEntryItself)
{
    const QString folder = librarytest::freshDatabasesFolder();
    librarytest::makeFolder(folder, "My Contacts.cardexo");
    librarytest::makeFolder(folder, "Books.cardexo");
    // The match ignores case across the whole file name, extension included.
    EXPECT_TRUE(DatabaseNames::takenIgnoringCase(folder, "my contacts.cardexo"));
    // The last argument names one entry to exempt; exempting Books does not free My Contacts.
    EXPECT_TRUE(DatabaseNames::takenIgnoringCase(folder, "MY CONTACTS.CARDEXO", "Books.cardexo"));
    // Exempting the matching entry itself frees its own name in another case, which is what a
    // rename that changes only case needs.
    EXPECT_FALSE(
        DatabaseNames::takenIgnoringCase(folder, "MY CONTACTS.cardexo", "My Contacts.cardexo"));
    EXPECT_FALSE(DatabaseNames::takenIgnoringCase(folder, "Notes.cardexo"));
}

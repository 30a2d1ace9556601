/*
 * Checks how LibraryList rebuilds its list from the Databases folder. It covers which top-level
 * entries it keeps as bundles and which it deletes, how a staged copy left by a cut-short run gets
 * its bundle's name back or is removed, and how the list sorts and finds entries. Each case starts
 * from freshDatabasesFolder and builds the folder by hand. The entry reader passed to rebuild
 * never opens a database, so sort order depends only on the edit times a case hands it. The last
 * cases check DBEntry alone: locks held per holder, and changes applied key by key.
 */
#include "LibraryList.h"
#include "CopyJournal.h"
#include "FolderPaths.h"
#include "LibraryTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

// Reads nothing from disk: the entry carries an edit time chosen by name.
LibraryList::EntryReader readerWithEdits(const QHash<QString, double>& edits)
{
    // The lambda captures the hash by value, so the reader stays valid after the caller's
    // temporary map is gone. A name missing from the map gets -1, which the edit-date sort places
    // before every edited entry.
    return [edits](const QString&, const QString& name) {
        DBEntry e;
        e.name = name;
        e.edited = edits.value(name, -1);
        return e;
    };
}

} // namespace

// Only the two folders ending in lowercase ".cardexo" survive at the top of the folder. The
// uppercase extension, both staged copies, the hidden file, the plain file, the plain folder with
// its contents, and the link are all deleted.
TEST(LibraryList, rebuildListsBundlesAndDeletesEveryOtherEntry)
{
    const QString folder = freshDatabasesFolder();
    makeFolder(folder, "Books.cardexo/images");
    makeFolder(folder, "apple.cardexo");
    makeFile(folder, ".DS_Store");
    makeFolder(folder, "Notes/inner");
    makeFile(folder, "Notes/inner/note.txt");
    makeFolder(folder, "Old.CARDEXO");
    makeFolder(folder, "Books.cardexo_temp/images");
    makeFolder(folder, "Books.cardexo_temp2");
    makeFile(folder, "readme.txt");

    // A link to a folder outside: the link goes, what it points at stays.
    const QString outside = testsupport::homeFolder() + "/outside";
    // The outside folder lies below the test home but not below Databases, so a deletion that
    // followed the link would take keep.txt with it.
    QDir().mkpath(outside);
    makeFile(outside, "keep.txt");
    ASSERT_TRUE(QFile::link(outside, folder + "/linked"));

    LibraryList list;
    list.rebuild(readerWithEdits({}), LibraryList::ByName);

    // names() orders by name ignoring case, so "apple" comes before "Books". folderEntries sorts
    // case-sensitively, so there the uppercase "B" comes first.
    EXPECT_EQ(list.names(), (QStringList{"apple.cardexo", "Books.cardexo"}));
    EXPECT_EQ(folderEntries(folder), (QStringList{"Books.cardexo", "apple.cardexo"}));
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    // A bundle's own subfolders are left alone; only the entries directly in the Databases folder
    // are judged.
    EXPECT_TRUE(QDir(folder + "/Books.cardexo/images").exists());
}

// A copy a run left under its staged name takes its bundle's free name only when it is proven
// whole against its record; one set aside gets its free name back; any other copy goes.
TEST(LibraryList, rebuildGivesAStagedCopyItsNameOnlyWhenProvenWhole)
{
    // Each row names the folders to create, whether a journal record explains the staged "_temp"
    // copy and how complete it claims that copy is, the names listed afterwards, and which
    // original folder must end up as "Books.cardexo".
    enum Record { None, Whole, Half };
    const struct {
        const char* name;
        QStringList present;  // made in the Databases folder, each holding a "mark" file
        Record record;        // of the copy staged as "Books.cardexo_temp"
        QStringList listed;   // after the rebuild
        const char* survivor; // whose copy ends as "Books.cardexo"; empty for none
    } cases[] = {
        {"a recorded temp proven whole, without its bundle",
         {"Books.cardexo_temp"},
         Whole,
         {"Books.cardexo"},
         "Books.cardexo_temp"},
        {"a recorded temp cut short: a half copy goes", {"Books.cardexo_temp"}, Half, {}, ""},
        {"a temp whose record is lost counts as half", {"Books.cardexo_temp"}, None, {}, ""},
        {"temp beside its bundle",
         {"Books.cardexo", "Books.cardexo_temp"},
         Whole,
         {"Books.cardexo"},
         "Books.cardexo"},
        {"temp2 without its bundle",
         {"Books.cardexo_temp2"},
         None,
         {"Books.cardexo"},
         "Books.cardexo_temp2"},
        {"temp2 beside its bundle",
         {"Books.cardexo", "Books.cardexo_temp2"},
         None,
         {"Books.cardexo"},
         "Books.cardexo"},
        {"temp and temp2 without their bundle: the proven new copy wins",
         {"Books.cardexo_temp", "Books.cardexo_temp2"},
         Whole,
         {"Books.cardexo"},
         "Books.cardexo_temp"},
        {"half temp and temp2 without their bundle: the copy set aside comes back",
         {"Books.cardexo_temp", "Books.cardexo_temp2"},
         Half,
         {"Books.cardexo"},
         "Books.cardexo_temp2"},
        {"other foreign entries",
         {"Books_temp", "Books.txt_temp", "Books.CARDEXO_temp", "Books.cardexo_temp3", "notes"},
         None,
         {},
         ""},
    };
    // Every case gets an emptied folder. Records left pending by an earlier case are finished
    // first, so only the record made by this case can explain the staged copy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = freshDatabasesFolder();
        const CopyJournal journal;
        for (const CopyRecord& left : journal.pending())
            journal.finish(left.id);
        for (const QString& name : c.present) {
            makeFolder(folder, name);
            // Each folder's mark file holds that folder's own name. Reading Books.cardexo/mark
            // after the rebuild therefore tells which copy ended under the bundle's name.
            QFile mark(folder + "/" + name + "/mark");
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
            mark.write(name.toUtf8());
        }
        if (c.record != None) {
            CopyRecord record;
            record.kind = CopyKind::DeviceCopyDown;
            record.name = "Books.cardexo";
            record.to = folder + "/Books.cardexo";
            record.staging = folder + "/Books.cardexo_temp";
            // The record lists "mark" with a size of 18, the length of "Books.cardexo_temp". That
            // is exactly what the staged copy's mark holds, so a Whole record matches the copy on
            // disk.
            record.files = {{"mark", qint64(QByteArray("Books.cardexo_temp").size())}};
            // A Half record also lists images/1 at 4000 bytes. No case creates that file, so the
            // copy on disk falls short of its record.
            if (c.record == Half)
                record.files.append({"images/1", 4000});
            ASSERT_TRUE(journal.begin(record));
            // Released but not finished, the record stays pending for the rebuild to settle, as a
            // run that stopped midway would leave it.
            journal.release(record.id); // its run was cut short
        }
        LibraryList list;
        list.rebuild(readerWithEdits({}), LibraryList::ByName);
        EXPECT_EQ(list.names(), c.listed);
        EXPECT_EQ(folderEntries(folder), c.listed);
        // An empty survivor string means no copy may remain, so its first character decides
        // whether the mark is read.
        if (*c.survivor) {
            QFile mark(folder + "/Books.cardexo/mark");
            ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
            EXPECT_EQ(mark.readAll(), QByteArray(c.survivor));
        }
        // Whatever the rebuild decided about the copy, it leaves no record pending.
        EXPECT_TRUE(journal.pending().isEmpty());
    }
}

TEST(LibraryList, emptyOrMissingFolderGivesNoEntries)
{
    // An empty Databases folder and a removed one both give zero entries. Neither case is treated
    // as an error by rebuild.
    const QString folder = freshDatabasesFolder();
    LibraryList list;
    list.rebuild(readerWithEdits({}), 0);
    EXPECT_EQ(list.count(), 0);
    QDir(folder).removeRecursively();
    list.rebuild(readerWithEdits({}), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(LibraryList, bundleNamesAreRecognisedWithCase)
{
    const struct {
        const char* name;
        bool bundle;
    } cases[] = {
        {"Books.cardexo", true},          {"My.Books.cardexo", true},     {"Old.CARDEXO", false},
        {"Books.cardexo_temp", false},    {"Books.cardexo_temp2", false}, {"Books", false},
        {"Books.cardexoTemplate", false},
    };
    // Only a name ending exactly in lowercase ".cardexo" is a bundle. Dots before it are allowed,
    // but an uppercase suffix or any text after it, such as "_temp" or "Template", rules the name
    // out.
    for (const auto& c : cases)
        EXPECT_EQ(LibraryList::isBundleName(c.name), c.bundle) << c.name;
}

TEST(LibraryList, sortsByEditDateNeverEditedFirstAndByNameIgnoringCase)
{
    // Edit times here are apple 100, Date 200 and Banana 300, with cherry unset at -1. ByEditDate
    // orders them ascending with the never-edited entry first: cherry, apple, Date, Banana.
    const QString folder = freshDatabasesFolder();
    for (const char* name : {"Banana.cardexo", "apple.cardexo", "cherry.cardexo", "Date.cardexo"})
        makeFolder(folder, name);
    LibraryList list;
    list.rebuild(
        readerWithEdits({{"Banana.cardexo", 300}, {"apple.cardexo", 100}, {"Date.cardexo", 200}}),
        LibraryList::ByEditDate);
    EXPECT_EQ(list.names(),
              (QStringList{"cherry.cardexo", "apple.cardexo", "Date.cardexo", "Banana.cardexo"}));

    list.sort(LibraryList::ByName);
    // ByName ignores case, so "apple" and "cherry" fall between the capitalised names rather than
    // after them.
    EXPECT_EQ(list.names(),
              (QStringList{"apple.cardexo", "Banana.cardexo", "cherry.cardexo", "Date.cardexo"}));

    // Another segment leaves the order as it is.
    list.sort(-1);
    EXPECT_EQ(list.names(),
              (QStringList{"apple.cardexo", "Banana.cardexo", "cherry.cardexo", "Date.cardexo"}));
}

TEST(LibraryList, entriesKeepTheirIdentityAcrossSorts)
{
    // By edit date, b (1) comes before a (5). Sorting by name then moves a to index 0, and the
    // same DBEntry pointer is found there, so sorts reorder the entries rather than rebuilding
    // them.
    const QString folder = freshDatabasesFolder();
    makeFolder(folder, "b.cardexo");
    makeFolder(folder, "a.cardexo");
    LibraryList list;
    list.rebuild(readerWithEdits({{"a.cardexo", 5}, {"b.cardexo", 1}}), LibraryList::ByEditDate);
    const DBEntry* a = list.at(list.indexOfName("a.cardexo")).get();
    list.sort(LibraryList::ByName);
    EXPECT_EQ(list.indexOf(a), 0);
    // The lookup matches "b" against the name with its ".cardexo" extension dropped.
    EXPECT_EQ(list.indexOfNameWithoutExtension("b"), 1);
}

TEST(LibraryList, eachExportLetsGoOfItsOwnLockOnly)
{
    // Locks are keyed by the address of whoever takes them, here two distinct ints for two
    // exports. The entry stays locked until every holder has unlocked with its own key.
    DBEntry entry;
    int exportA = 0;
    int exportB = 0;
    entry.lock(&exportA);
    entry.lock(&exportB);
    EXPECT_TRUE(entry.isLocked());
    entry.unlock(&exportA);
    EXPECT_TRUE(entry.isLocked()); // B still uploads the bundle
    entry.unlock(&exportB);
    EXPECT_FALSE(entry.isLocked());
}

TEST(LibraryList, removeFolderEntryRefusesNamesLeavingTheFolder)
{
    // A Models folder made beside Databases holds one file. Each name that is empty, a dot name,
    // climbs upward, or contains a slash is refused, and the sibling's file is still there
    // afterwards.
    const QString folder = freshDatabasesFolder();
    const QString sibling = QDir(folder).filePath("../Models");
    QDir().mkpath(sibling);
    makeFile(sibling, "t.cardexoTemplate");
    for (const char* name : {"", ".", "..", "../Models", "a/b"})
        EXPECT_FALSE(LibraryList::removeFolderEntry(folder, name)) << name;
    EXPECT_TRUE(QFile::exists(sibling + "/t.cardexoTemplate"));
}

TEST(DBEntry, appliesAnnouncedChangesKeyByKey)
{
    // apply touches only the keys it is given. Setting DBBackgroundColor replaces the colour and
    // leaves the mode at 2.
    DBEntry entry;
    entry.backgroundMode = 2;
    entry.backgroundColor = Qt::red;
    entry.apply({{"DBBackgroundColor", QColor(Qt::blue)}});
    EXPECT_EQ(entry.backgroundMode, 2);
    EXPECT_EQ(entry.backgroundColor, QColor(Qt::blue));

    // A date under DBEdit is stored in edited as seconds since the epoch, here 1000. A null
    // DBImage clears the background image.
    entry.apply({{"DBEdit", QDateTime::fromSecsSinceEpoch(1000)}});
    EXPECT_DOUBLE_EQ(entry.edited, 1000);
    entry.apply({{"DBImage", QVariant()}});
    EXPECT_TRUE(entry.backgroundImage.isNull());

    const QVariantMap map = entry.toMap();
    EXPECT_EQ(map.value("DBBackgroundMode").toInt(), 2);
    EXPECT_FALSE(map.value("lock").toBool());
    // displayName drops only the final ".cardexo", so "My.Books.cardexo" gives "My.Books", and an
    // empty name gives an empty string.
    EXPECT_EQ(entry.displayName(), QString());
    entry.name = "My.Books.cardexo";
    EXPECT_EQ(entry.displayName(), "My.Books");
}

// A staged bundle no record explains may be the whole copy an older run set aside, the only one
// of its database: it is never deleted. Sound, it gets its name back; damaged, it is kept among
// this computer's backups and the list says where.
TEST(LibraryList, aLoneStagedDatabaseNoRecordExplainsIsNeverDeleted)
{
    // Two staged copies have no record. Books holds a real database with a general_info row. Films
    // holds a database.db containing only the four bytes makeFile writes.
    const QString folder = freshDatabasesFolder();
    const CopyJournal journal;
    for (const CopyRecord& left : journal.pending())
        journal.finish(left.id);
    librarytest::makeBundle(folder, "Books.cardexo_temp");
    librarytest::exec(folder + "/Books.cardexo_temp",
                      "INSERT INTO general_info (creation, edit, sync) VALUES (1, 2, 3)");
    // The bytes are read before the rebuild, so the later comparison shows that the copy reached
    // its bundle name with unchanged content.
    const QByteArray books = testsupport::readFile(folder + "/Books.cardexo_temp/database.db");
    makeFolder(folder, "Films.cardexo_temp/images");
    makeFile(folder, "Films.cardexo_temp/database.db"); // not a database at all

    LibraryList list;
    list.rebuild(readerWithEdits({}), LibraryList::ByName);
    EXPECT_EQ(list.names(), QStringList{"Books.cardexo"});
    EXPECT_EQ(testsupport::readFile(folder + "/Books.cardexo/database.db"), books);
    // The damaged copy is moved under this computer's backups path rather than deleted, and
    // takeKeptAside hands its new path to the caller.
    const QStringList kept = list.takeKeptAside();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.first().startsWith(FolderPaths::thisComputerBackupsPath() + "/"));
    EXPECT_TRUE(kept.first().endsWith("/Films.cardexo"));
    EXPECT_TRUE(QFileInfo::exists(kept.first() + "/database.db"));
    EXPECT_EQ(folderEntries(folder), QStringList{"Books.cardexo"});
    // takeKeptAside empties what it returns, so a second call reports nothing.
    EXPECT_TRUE(list.takeKeptAside().isEmpty());
}

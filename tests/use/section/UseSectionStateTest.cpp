/*
 * Tests the Use section's state over a DatabaseDocument, without widgets, and in one case the
 * opened section itself. read() reopens the bundle as a fresh document and builds and loads a
 * state on it. Records and fields are therefore added through the base fixture first, and read()
 * runs again when later additions must be seen. The tests cover listing, search and sort order,
 * when a listing counts as new, and the selection and what is remembered of it. They also cover
 * what may be done on an empty list or in a smart group, the sort menu, recent searches and when
 * settings store them, edits, password display, and checkbox captions shown without writing the
 * file.
 */
#include "SectionFixture.h"

#include "CheckboxFieldEditor.h"
#include "DatabaseDocument.h"
#include "FieldValueText.h"
#include "SQLiteHelper.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SmartRule.h"
#include "TestSupport.h"
#include "UseSectionController.h"
#include "UseSectionState.h"

using sectiontest::SectionTest;

namespace {

// The Use section's state over a document, without a widget.
class UseSectionStateTest : public SectionTest {
protected:
    void read()
    {
        document = std::make_unique<DatabaseDocument>(bundle);
        ASSERT_TRUE(document->read());
        state = std::make_unique<UseSectionState>(*document);
        // Load, then mark as loaded: the order the tests rely on before asking for listings.
        state->load(false);
        state->setLoaded(true);
    }
    // The main field's text of each record, in list order, so that comparisons check the order
    // too.
    QStringList names(const RecordList& records) const
    {
        QStringList out;
        for (const RecordPtr& record : records)
            out.append(record->value(mainId).toString());
        return out;
    }
    void TearDown() override
    {
        // The state is built from *document, so it is dropped before the base fixture tears down.
        state.reset();
        SectionTest::TearDown();
    }

    std::unique_ptr<UseSectionState> state;
};

TEST_F(UseSectionStateTest, listsTheGroupsRecordsFoundBySearchInTheSortOrder)
{
    // Prices 3, 10 and 1 make the price sort below numeric: descending gives Ann (10), Cy (3),
    // Joanna (1), where a text order would put 3 first.
    addRecord(QStringLiteral("Cy"), {{priceId, QStringLiteral("3")}});
    const qint64 ann = addRecord(QStringLiteral("Ann"), {{priceId, QStringLiteral("10")}});
    addRecord(QStringLiteral("Joanna"), {{priceId, QStringLiteral("1")}});
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    read();
    EXPECT_EQ(state->sortTitle(), QStringLiteral("Name"));
    // True means the listing differs from what was listed before and was taken.
    ASSERT_TRUE(state->takeListing(state->listing(QString()), false));
    EXPECT_EQ(names(state->listed()), (QStringList{"Ann", "Cy", "Joanna"}));
    // The same records again are no new listing, unless asked anew.
    EXPECT_FALSE(state->takeListing(state->listing(QStringLiteral(" ")), false));
    // With true, even the same records count as a new listing.
    EXPECT_TRUE(state->takeListing(state->listing(QString()), true));

    // Search ignores case and matches inside the name: ANN finds Ann and Joanna, not Cy.
    EXPECT_EQ(names(state->listing(QStringLiteral("ANN"))), (QStringList{"Ann", "Joanna"}));

    // Sorting 1 is descending.
    ASSERT_TRUE(state->setSorting({priceId, 1}));
    state->takeSortTitle(priceId);
    EXPECT_EQ(state->sortTitle(), QStringLiteral("Price"));
    EXPECT_EQ(names(state->listing(QString())), (QStringList{"Ann", "Cy", "Joanna"}));
    // A separate reader of the bundle shows that the new sort was written to the file.
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    EXPECT_EQ(reader.appearance().sortingParameters(), (SortingParameters{priceId, 1}));

    // Group position 1 is this new group; position 0 lists all records.
    ASSERT_TRUE(document->createGroup(QStringLiteral("Friends"),
                                      {document->store().records().recordDataForID(ann)}, 0));
    state->setGroupPosition(1);
    EXPECT_EQ(names(state->listing(QString())), QStringList{"Ann"});
    state->setGroupPosition(7); // no such group: all records
    // An out-of-range position falls back to 0.
    EXPECT_EQ(state->groupPosition(), 0);
}

TEST_F(UseSectionStateTest, theSelectionNamesListedRecordsAndIsRememberedAcrossARelisting)
{
    for (const char* name : {"Ann", "Bob", "Cy"})
        addRecord(QString::fromLatin1(name));
    db.appearance().sortingParameters(); // makes the table with its row
    ASSERT_TRUE(db.appearance().setSortingParameters({mainId, 0}));
    read();
    state->takeListing(state->listing(QString()), true);
    // Rows come back sorted, whatever order they were given in.
    state->setSelectedRows({2, 0});
    EXPECT_EQ(state->selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(names(state->selectedRecords()), (QStringList{"Ann", "Cy"}));
    // Two selected: the record of the first row is kept.
    EXPECT_EQ(state->rememberedSelection(), (QPair<qint64, int>{state->listed().at(0)->recId, 0}));
    // A single selection is remembered as its record id and row.
    state->setSelectedRows({1});
    EXPECT_EQ(state->rememberedSelection(), (QPair<qint64, int>{state->listed().at(1)->recId, 1}));
    state->setSelectedRows({});
    // With nothing selected the remembered pair is -1 and row 0.
    EXPECT_EQ(state->rememberedSelection(), (QPair<qint64, int>{-1, 0}));
    state->setSelectedRows({5}); // past the list: no record
    EXPECT_TRUE(state->selectedRecords().isEmpty());
}

TEST_F(UseSectionStateTest, whatMayBeDoneAndWhatIsShownWhenNothingIsListed)
{
    // A bundle with no records.
    read();
    state->takeListing(state->listing(QString()), true);
    EXPECT_TRUE(state->canAddRecord());
    EXPECT_FALSE(state->canDeleteRecords());
    // An empty database shows a text other than the no-match message.
    EXPECT_NE(state->emptyText(QStringLiteral("Test")), QStringLiteral("No records found."));

    // The record is added after the last read, so read() runs again to see it.
    addRecord(QStringLiteral("Ann"));
    read();
    ASSERT_TRUE(
        document->createSmartGroup(QStringLiteral("Smart"), {SmartRule::defaultRule()}, 0, 0));
    state->setGroupPosition(1);
    state->takeListing(state->listing(QString()), true);
    EXPECT_FALSE(state->canAddRecord()); // a smart group chooses its own members
    EXPECT_EQ(state->emptyText(QStringLiteral("Test")),
              QStringLiteral("No records in this group."));
    state->setGroupPosition(0);
    // zzz matches nothing, so the no-match message is shown.
    state->takeListing(state->listing(QStringLiteral("zzz")), true);
    EXPECT_EQ(state->emptyText(QStringLiteral("Test")), QStringLiteral("No records found."));

    // One value for each field of the structure plus two more.
    const RecordValues values = state->newRecordValues(1000);
    EXPECT_EQ(values.size(), state->structure().size() + 2);
}

TEST_F(UseSectionStateTest, theSortMenuLeavesOutPicturesAndRecentSearchesKeepTheNewestTen)
{
    read();
    QList<qint64> ids;
    for (const auto& [title, id] : state->sortFields())
        ids.append(id);
    // The two negative ids lead the menu, before any field.
    EXPECT_EQ(ids.mid(0, 2), (QList<qint64>{-1, -2}));
    EXPECT_FALSE(ids.contains(photoId));
    EXPECT_TRUE(ids.contains(metId));

    // Recent searches are shared through settings, so the test starts from an empty list.
    UseSectionState::clearRecentSearches();
    // After text 0 to text 11 only the newest ten, text 11 down to text 2, are kept.
    for (int i = 0; i < 12; ++i)
        UseSectionState::rememberSearch(QStringLiteral("text %1").arg(i));
    // A blank search is not remembered: were it kept, it would be second after text 5 below.
    UseSectionState::rememberSearch(QStringLiteral("   "));
    // A repeat moves to the front without a second copy, giving text 5, text 11, text 10 and so
    // on, still ten.
    UseSectionState::rememberSearch(QStringLiteral("text 5"));
    const QStringList recents = UseSectionState::recentSearches();
    ASSERT_EQ(recents.size(), 10);
    EXPECT_EQ(recents.first(), QStringLiteral("text 5"));
    EXPECT_EQ(recents.at(1), QStringLiteral("text 11"));
    EXPECT_EQ(recents.count(QStringLiteral("text 5")), 1);
}

TEST_F(UseSectionStateTest, searchesInQuickSuccessionAreRecentAtOnceAndStoredOnceTheyPause)
{
    UseSectionState::clearRecentSearches();
    // Reads what settings hold, as against the in-memory list.
    const auto stored = [] {
        return Settings::instance().value(SettingsKey::RecentSearches).toStringList();
    };
    UseSectionState::rememberSearch(QStringLiteral("an"));
    // Both are kept, newest first; a longer search does not replace the one it extends.
    UseSectionState::rememberSearch(QStringLiteral("ann"));
    EXPECT_EQ(UseSectionState::recentSearches(), (QStringList{"ann", "an"}));
    // Nothing is stored yet; storing waits until the searches pause.
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !stored().isEmpty(); }));
    EXPECT_EQ(stored(), (QStringList{"ann", "an"}));

    // Cleared at once: a search waiting to be stored is gone with the others.
    UseSectionState::rememberSearch(QStringLiteral("bob"));
    // Clearing also drops bob, still waiting to be stored, so only cy reaches the settings
    // afterwards.
    UseSectionState::clearRecentSearches();
    EXPECT_TRUE(UseSectionState::recentSearches().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    UseSectionState::rememberSearch(QStringLiteral("cy"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !stored().isEmpty(); }));
    EXPECT_EQ(stored(), QStringList{"cy"});
}

TEST_F(UseSectionStateTest, recordsChangedThroughTheDocumentAreSearchedByTheirNewText)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    addRecord(QStringLiteral("Bob"));
    read();
    // Search is prepared before the rename, so finding Zed afterwards shows the state does not
    // keep Ann's old text.
    state->listState().prepareSearch(document->store().records().dbData());
    EXPECT_EQ(names(state->listing(QStringLiteral("ann"))), QStringList{"Ann"});
    document->setRecordValue(ann, mainId, QStringLiteral("Zed"));
    EXPECT_EQ(names(state->listing(QStringLiteral("zed"))), QStringList{"Zed"});
    EXPECT_TRUE(state->listing(QStringLiteral("ann")).isEmpty());
}

TEST_F(UseSectionStateTest, aRecordEditIsWrittenStampedAndSearchedByItsNewText)
{
    const qint64 ann = addRecord(QStringLiteral("Ann"));
    read();
    // Counts edit-date changes, to show the save stamps the document once.
    int stamps = 0;
    QObject::connect(document.get(), &DatabaseDocument::editDateChanged, [&stamps] { ++stamps; });
    EXPECT_EQ(state->databaseName(), QStringLiteral("Test"));
    EXPECT_EQ(names(state->listing(QStringLiteral("ann"))), QStringList{"Ann"});

    // A step of a field gone from the structure writes only the fields still there.
    const auto [ids, values] =
        state->recordStepValues({{mainId, QStringLiteral("Zed")}, {mainId + 1000, 5}});
    // The id mainId + 1000 is not in the structure, so only the main field and its value remain.
    ASSERT_EQ(ids, QList<qint64>{mainId});
    ASSERT_TRUE(state->saveRecordFields(ann, ids, values));
    EXPECT_EQ(storedValue(ann, mainId), QVariant(QStringLiteral("Zed")));
    EXPECT_EQ(stamps, 1);
    EXPECT_EQ(names(state->listing(QStringLiteral("zed"))), QStringList{"Zed"});
}

TEST_F(UseSectionStateTest, aPasswordShownAsTextKeepsItsText)
{
    // Password values are stored as a map of the text under t and the shown flag under s.
    const qint64 passwordId = addField(QStringLiteral("Secret"), FieldType::Password);
    QVariantMap stored{{QStringLiteral("t"), QStringLiteral("hunter2")},
                       {QStringLiteral("s"), false}};
    const qint64 ann = addRecord(QStringLiteral("Ann"), {{passwordId, stored}});
    read();
    // An id of no record changes nothing and returns false.
    EXPECT_FALSE(state->setPasswordShown(ann + 1000, passwordId, true));
    ASSERT_TRUE(state->setPasswordShown(ann, passwordId, true));
    const QVariant value = document->store().records().recordDataForID(ann)->value(passwordId);
    EXPECT_EQ(FieldValueText::passwordText(value), QStringLiteral("hunter2"));
    EXPECT_TRUE(FieldValueText::passwordShown(value));
}

TEST_F(UseSectionStateTest, openingTheSectionShowsCheckBoxCaptionsAndWritesNothing)
{
    // The structure a checkbox field is made with, and the caption its editor is expected to show.
    struct Case {
        QVariant stored;
        QString shown;
    };
    const QVariantMap done{{QStringLiteral("Caption"), QStringLiteral("Done")}};
    const QVariantMap kept{{QStringLiteral("Caption"), QStringLiteral("Kept")}};
    // A list holding a caption map shows that caption; an empty list or an empty map shows Yes; a
    // bare map shows its own caption.
    const QList<Case> cases{{QVariantList{done}, QStringLiteral("Done")},
                            {QVariantList{}, QStringLiteral("Yes")},
                            {QVariantList{QVariantMap{}}, QStringLiteral("Yes")},
                            {kept, QStringLiteral("Kept")}};
    QList<qint64> ids;
    for (qsizetype i = 0; i < cases.size(); ++i)
        ids.append(addField(QStringLiteral("Box %1").arg(i), FieldType::Checkbox, cases[i].stored));
    addRecord(QStringLiteral("Ann"));
    // The tables any first open of this bundle makes, so that only the section would write.
    {
        // The connection lives only in this block, so it is closed before the file is read below.
        SqlConnection first = SQLiteHelper::openDbAtPath(bundle);
        ASSERT_TRUE(first);
        ASSERT_TRUE(SQLiteHelper::executeSql(
            QStringLiteral("CREATE TABLE groups ('name', 'array', 'array_length', 'id', "
                           "'smart' default 0, 'match' default 0, 'date')"),
            first));
        ASSERT_TRUE(SQLiteHelper::executeSql(
            QStringLiteral("CREATE TABLE mac_sorting_parameters ('field_id', 'sorting')"), first));
        ASSERT_TRUE(SQLiteHelper::executeSql(
            QStringLiteral("INSERT INTO mac_sorting_parameters (field_id, sorting) values (1, 0)"),
            first));
    }
    // A snapshot of the file's bytes, to prove opening the section writes nothing.
    const QString file = bundle + QStringLiteral("/database.db");
    const QByteArray before = testsupport::readFile(file);
    ASSERT_FALSE(before.isEmpty());

    open();
    EXPECT_EQ(testsupport::readFile(file), before);
    // A separate reader checks that each field's stored structure is still what it was made with.
    DBManager reader;
    ASSERT_TRUE(reader.openDB(bundle));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].shown.toStdString() + " " + std::to_string(i));
        for (const FieldDefinition& field : reader.structure().dbStructure())
            if (field.id == ids[i]) {
                EXPECT_EQ(field.structure, cases[i].stored);
            }
        // Each field's editor in the opened section must be a checkbox editor showing the expected
        // caption.
        const auto* box = dynamic_cast<CheckboxFieldEditor*>(editor(ids[i]));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->caption(), cases[i].shown);
    }
}

} // namespace

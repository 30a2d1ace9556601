/*
 * Tests RecordListState against simple references: searching keeps the records whose searchable
 * field text holds the search, sorting orders records by one field or by creation time, and list
 * combines the two while the state keeps what it learned between calls. Each check compares the
 * state with a brand-new state given the same inputs, or with plainSearch, which joins and
 * lower-cases field texts the direct way. setProtected and setStructure come first, then
 * setSorting before sort or list. A record changed after a search must be passed to forgetRecords.
 * prepareSearch reads the texts ahead before any search.
 */
#include "RecordListState.h"

#include "FieldType.h"
#include "ListedRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// One field per type the searches and sorts touch. kPin and kPlainPin are both passwords, but only
// kPin has "Ask" set, so only kPin is hidden while protected.
constexpr qint64 kName = 1, kKind = 2, kPrice = 3, kMet = 4, kDay = 5, kPin = 6, kDone = 7,
                 kNote = 8, kPlainPin = 9;

using ListedRecords::field;
using ListedRecords::ids;

// The field order here is also the order plainSearchText joins field texts in, since it walks this
// same structure.
FieldStructure structure()
{
    // The choice items are indexed from zero: a stored 0 reads as "Annual" and 1 as "Monthly". Any
    // other index has no item.
    return {field(kName, FieldType::Main),
            field(kKind, FieldType::Choose,
                  QVariantList{QStringLiteral("Annual"), QStringLiteral("Monthly")}),
            field(kPrice, FieldType::Number),
            field(kMet, FieldType::DateTime),
            field(kDay, FieldType::Date),
            field(kPin, FieldType::Password, QVariantMap{{QStringLiteral("Ask"), true}}),
            field(kDone, FieldType::Checkbox,
                  QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Done")}}),
            field(kNote, FieldType::Image),
            field(kPlainPin, FieldType::Password, QVariantList{})};
}

// created is set to the id, so sorting by creation time (field id -1) orders records by id.
RecordPtr record(qint64 id, const QHash<qint64, QVariant>& values)
{
    auto r = std::make_shared<RecordDict>();
    r->recId = id;
    r->created = double(id);
    for (auto it = values.begin(); it != values.end(); ++it)
        r->setValue(it.key(), it.value());
    return r;
}

// A stored password is a map whose "t" entry holds its text; plainSearchText reads only that
// entry.
QVariantMap password(const QString& text)
{
    return {{QStringLiteral("t"), text}, {QStringLiteral("s"), false}};
}

// Record 1 stores choice index -1 and record 4 stores 7, both outside the two items. Record 5
// holds one asking and one plain password. Record 6 holds the only price.
RecordList searchRecords()
{
    return {
        record(1, {{kName, QStringLiteral("Joanna")}, {kKind, qint64(-1)}}),
        record(2, {{kName, QStringLiteral("Mary Ann")}, {kKind, qint64(1)}}),
        record(3,
               {{kName, QStringLiteral("Bob")}, {kKind, qint64(0)}, {kDone, QStringLiteral("1")}}),
        record(
            4,
            {{kName, QStringLiteral("Eve")}, {kKind, qint64(7)}, {kDay, QStringLiteral("86400")}}),
        record(5, {{kName, QStringLiteral("Zed")},
                   {kPin, password(QStringLiteral("annex"))},
                   {kPlainPin, password(QStringLiteral("open sesame"))}}),
        record(6, {{kName, QStringLiteral("Kay")}, {kPrice, QStringLiteral("12345678.5")}})};
}

// One row of the search table: the test's printed name, the typed text, whether protection is on,
// and the ids expected in source order.
struct SearchCase {
    const char* name;
    QString text;
    bool protectOn;
    QList<qint64> expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

// Results keep the order of the searched list, so expected ids are compared as an ordered list.
TEST_P(SearchTable, keepsTheRecordsWhoseSearchableTextHoldsTheSearch)
{
    RecordListState state;
    state.setProtected(GetParam().protectOn);
    state.setStructure(structure());
    EXPECT_EQ(ids(state.search(searchRecords(), GetParam().text)), GetParam().expected);
}

// "Ann" finds 1 and 2 by name, 3 by its choice item "Annual" and 5 by its unprotected password
// "annex". "1" finds 3 by its checkbox and 6 by the digit in its price. The choice index 7 of
// record 4 gives no text, so "7" finds only record 6's price. The date "86400" is never searched.
// "bobannual" fails because record 3's name and choice are separate fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTable,
    ::testing::Values(
        // Case is ignored; the chosen item is searched; an index past the items is not.
        SearchCase{"caseAndChoice", QStringLiteral("Ann"), false, {1, 2, 3, 5}},
        SearchCase{"blanksListAll", QStringLiteral("   "), false, {1, 2, 3, 4, 5, 6}},
        SearchCase{"emptyListsAll", QString(), false, {1, 2, 3, 4, 5, 6}},
        SearchCase{"leadingBlankMustMatch", QStringLiteral(" ann"), false, {2}},
        SearchCase{"checkboxStoredOne", QStringLiteral("1"), false, {3, 6}},
        SearchCase{"dateNotSearched", QStringLiteral("86400"), false, {}},
        SearchCase{"choiceBeyondItems", QStringLiteral("7"), false, {6}},
        SearchCase{"numberStoredText", QStringLiteral("345678.5"), false, {6}},
        SearchCase{"askingPasswordWhileProtected", QStringLiteral("annex"), true, {}},
        SearchCase{"askingPasswordUnprotected", QStringLiteral("annex"), false, {5}},
        SearchCase{"plainPasswordWhileProtected", QStringLiteral("sesame"), true, {5}},
        SearchCase{"longSearchText", QStringLiteral("MARY ANN"), false, {2}},
        SearchCase{"noMatchAcrossFields", QStringLiteral("bobannual"), false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Record 3 is renamed after a search that found it, then forgotten, so the next search for "bob"
// must read its new name.
TEST(RecordListState, aRecordChangedIsSearchedWithItsNewValueOnceForgotten)
{
    RecordListState state;
    state.setStructure(structure());
    RecordList records = searchRecords();
    EXPECT_EQ(ids(state.search(records, QStringLiteral("bob"))), (QList<qint64>{3}));
    records[2]->setValue(kName, QStringLiteral("Rob"));
    state.forgetRecords({3});
    EXPECT_EQ(ids(state.search(records, QStringLiteral("bob"))), QList<qint64>{});
}

// Names from a few syllables, so that searches find many, few or none, and sort keys repeat.
RecordList manyRecords()
{
    // Seven syllables with mixed case, digits and blanks, so searches mix letters, digits and
    // spaces.
    const QStringList syllables{"an", "Na", "be", "ER", "t", "7", "o "};
    RecordList records;
    for (qint64 id = 1; id <= 400; ++id) {
        QString name;
        // 2401 is 7 to the fourth, so the rest has at most four base-7 digits, each picking a
        // syllable, lowest first. For id 1: 7919 % 2401 = 716, with digits 2, 4, 0, 2, giving
        // "be"+"t"+"an"+"be" = "betanbe". A rest of 0 gives an empty name.
        for (qint64 rest = id * 7919 % 2401; rest > 0; rest /= 7)
            name += syllables.at(rest % 7);
        // Kind cycles through 0–2 and price through 0–10 as text, so sort keys repeat and
        // stability matters.
        records.append(record(
            id, {{kName, name}, {kKind, qint64(id % 3)}, {kPrice, QString::number(id * 37 % 11)}}));
    }
    return records;
}

// What the list shows, found without anything kept from an earlier search or sort.
QList<qint64> freshList(const RecordList& source, const QString& text, SortingParameters sorting)
{
    // A new state each call, so nothing from earlier searches or sorts can shape the answer.
    RecordListState fresh;
    fresh.setStructure(structure());
    fresh.setSorting(sorting);
    RecordList listed = fresh.search(source, text);
    // sort reorders listed in place; its return value is not needed here.
    fresh.sort(listed);
    return ids(listed);
}

class ListTable : public ::testing::TestWithParam<SortingParameters> {};

// The same state is fed texts that grow, shrink, repeat, change case, clear and stop matching.
// Every result must equal a fresh search and sort.
TEST_P(ListTable, searchesTypedAndTakenBackListWhatAFreshSearchAndSortList)
{
    const RecordList source = manyRecords();
    RecordListState state;
    state.setStructure(structure());
    state.setSorting(GetParam());
    // Sequences such as "ann" after "anna", "xy" after "xyz" and "Ann" after "an" shorten or
    // re-case the text, so a state cannot only narrow what it found last time.
    const QStringList typed{"",       "a",       "an",     "ann", "anna", "ann", "an", "e",
                            "er",     "ert",     "er",     "7",   "7 ",   "Ann", "",   "anbe",
                            "anbena", "anbenan", "anbena", "o",   "7 o",  "xyz", "xy", "annual"};
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ids(state.list(source, text)), freshList(source, text, GetParam()));
    }
}

// Sorting is {field id, order}: order 0 ascends and 1 descends. Field id -1 sorts by creation
// time.
INSTANTIATE_TEST_SUITE_P(Sortings, ListTable,
                         ::testing::Values(SortingParameters{kName, 0}, SortingParameters{kName, 1},
                                           SortingParameters{kPrice, 0},
                                           SortingParameters{kKind, 1}, SortingParameters{-1, 1}),
                         [](const auto& info) {
                             // Builds the test's printed name, such as "field3Descending" or
                             // "creationTimeAscending".
                             return (info.param.fieldId < 0
                                         ? std::string("creationTime")
                                         : "field" + std::to_string(info.param.fieldId)) +
                                    (info.param.order ? "Descending" : "Ascending");
                         });

// One state is given a new sorting, then a smaller source, then a changed record. Each list must
// match a fresh list.
TEST(RecordListState, aListFollowsANewSortingANewSourceAndAChangedRecord)
{
    RecordList source = manyRecords();
    RecordListState state;
    state.setStructure(structure());
    state.setSorting({kName, 0});
    EXPECT_EQ(ids(state.list(source, QStringLiteral("an"))),
              freshList(source, QStringLiteral("an"), {kName, 0}));
    state.setSorting({kPrice, 1});
    EXPECT_EQ(ids(state.list(source, QStringLiteral("an"))),
              freshList(source, QStringLiteral("an"), {kPrice, 1}));
    // A group: a part of the records.
    const RecordList part = source.mid(100, 50);
    // A slice of 50 records starting at index 100 is passed as the source, so the state must not
    // lean on the earlier full list.
    EXPECT_EQ(ids(state.list(part, QStringLiteral("an"))),
              freshList(part, QStringLiteral("an"), {kPrice, 1}));
    // A record whose price and name change moves and is found by its new name.
    source[7]->setValue(kPrice, QStringLiteral("99"));
    // Record id 8 gets price 99, above every other price (0–10), and the name "zzan", which holds
    // "an".
    source[7]->setValue(kName, QStringLiteral("zzan"));
    // After forgetting, "zz" must find only this record by its new name.
    state.forgetRecords({source[7]->recId});
    const QList<qint64> listed = ids(state.list(source, QStringLiteral("zz")));
    EXPECT_EQ(listed, QList<qint64>{source[7]->recId});
    EXPECT_EQ(ids(state.list(source, QStringLiteral("an"))),
              freshList(source, QStringLiteral("an"), {kPrice, 1}));
    // Sorted by price descending, its price of 99 puts it first among the "an" matches.
    EXPECT_EQ(ids(state.list(source, QStringLiteral("an"))).first(), source[7]->recId);
}

// The texts are read ahead before record 3 changes. After forgetRecords, the read-ahead text "Bob"
// must no longer match.
TEST(RecordListState, textsReadAheadOnAWorkerLeaveOutRecordsChangedMeanwhile)
{
    RecordList source = searchRecords();
    RecordListState state;
    state.setStructure(structure());
    state.prepareSearch(source);
    source[2]->setValue(kName, QStringLiteral("Rob"));
    state.forgetRecords({3});
    EXPECT_EQ(ids(state.search(source, QStringLiteral("bob"))), QList<qint64>{});
    EXPECT_EQ(ids(state.search(source, QStringLiteral("rob"))), QList<qint64>{3});
    // "ann" still finds record 3 through its choice item "Annual", though its name is now "Rob".
    EXPECT_EQ(ids(state.search(source, QStringLiteral("ann"))), (QList<qint64>{1, 2, 3, 5}));
}

// Here a search has already used the read-ahead texts before the change. Forgetting must still
// replace record 3's text.
TEST(RecordListState, textsReadAheadInTheListsOrderFollowARecordChangedAfterASearch)
{
    RecordList source = searchRecords();
    RecordListState state;
    state.setStructure(structure());
    state.prepareSearch(source);
    EXPECT_EQ(ids(state.search(source, QStringLiteral("bob"))), QList<qint64>{3});
    source[2]->setValue(kName, QStringLiteral("Rob"));
    state.forgetRecords({3});
    EXPECT_EQ(ids(state.search(source, QStringLiteral("bob"))), QList<qint64>{});
    EXPECT_EQ(ids(state.search(source, QStringLiteral("rob"))), QList<qint64>{3});
}

// One sort case: the field to sort by, the order, and the value given to each record.
struct SortCase {
    const char* name;
    qint64 fieldId;
    qint64 order;
    QList<QVariant> values; // record i + 1 gets values[i]
    QList<qint64> expected;
};

class SortTable : public ::testing::TestWithParam<SortCase> {};

// Each record holds only the sorted field. sort must return true for a field in the structure and
// reorder records in place.
TEST_P(SortTable, ordersByTheFieldStableAndReversedWhenDescending)
{
    const SortCase& c = GetParam();
    RecordList records;
    for (qsizetype i = 0; i < c.values.size(); ++i)
        records.append(record(i + 1, {{c.fieldId, c.values.at(i)}}));
    RecordListState state;
    state.setStructure(structure());
    state.setSorting({c.fieldId, c.order});
    ASSERT_TRUE(state.sort(records));
    EXPECT_EQ(ids(records), c.expected);
}

// Numbers compare by value: "" and "abc" sort as zero, so ascending "5", "abc", "-1" gives 3, 2,
// 1. Descending keeps equal keys in their first order, so "1", "2", "1", "2" gives 2, 4, 1, 3 and
// not the plain reverse. A choice sorts by its item text, and index 9 reads as empty, so empty <
// "Annual" < "Monthly". Images are not compared, and their order stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortTable,
    ::testing::Values(
        SortCase{"numbersAscending", kPrice, 0, {"10", "9", ""}, {3, 2, 1}},
        SortCase{"numbersDescending", kPrice, 1, {"10", "9", ""}, {1, 2, 3}},
        SortCase{"nonNumericIsZero", kPrice, 0, {"5", "abc", "-1"}, {3, 2, 1}},
        // Beyond a 32-bit float's precision: still apart.
        SortCase{"eightDigitNumbers", kPrice, 0, {"123456789", "123456788"}, {2, 1}},
        SortCase{"equalKeysKeepTheirOrder", kPrice, 1, {"1", "2", "1", "2"}, {2, 4, 1, 3}},
        SortCase{"textIgnoresCase", kName, 0, {"b", "A", "c"}, {2, 1, 3}},
        // Two minutes apart on a day in 2023.
        SortCase{
            "dateTimesMinutesApart",
            kMet,
            0,
            {QVariantList{"1700000120", "1700000120"}, QVariantList{"1700000000", "1700000000"}},
            {2, 1}},
        SortCase{"datesAsNumbers", kDay, 0, {"1700000120", "1700000000", ""}, {3, 2, 1}},
        SortCase{"choiceItemsIndexPastItemsIsEmpty",
                 kKind,
                 0,
                 {qint64(1), qint64(9), qint64(0)},
                 {2, 3, 1}},
        SortCase{"picturesKeepTheirOrder", kNote, 0, {"3", "1", "2"}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorting by creation time orders by created, which record() sets to the id. Field 99 is not in
// the structure, so sort returns false and leaves the order as it was.
TEST(RecordListState, creationTimeSortsAndAMissingFieldLeavesTheOrder)
{
    RecordList records{record(3, {}), record(1, {}), record(2, {})};
    RecordListState state;
    state.setStructure(structure());
    state.setSorting({-1, 0});
    ASSERT_TRUE(state.sort(records));
    EXPECT_EQ(ids(records), (QList<qint64>{1, 2, 3}));
    state.setSorting({99, 1});
    EXPECT_FALSE(state.sort(records));
    EXPECT_EQ(ids(records), (QList<qint64>{1, 2, 3}));
}

// After one deleted row the row above is chosen, held at 0. After several deletes the row is 0.
TEST(RecordListState, rowsAfterDeleteAndAfterChange)
{
    EXPECT_EQ(RecordListState::rowAfterDelete({3}), 2);
    EXPECT_EQ(RecordListState::rowAfterDelete({0}), 0);
    EXPECT_EQ(RecordListState::rowAfterDelete({0, 4}), 0);
    EXPECT_EQ(RecordListState::rowAfterDelete({2, 4}), 0);

    // rowAfterChange gives the changed record's row when its id is listed. For a missing id the
    // expected rows fit the row before the given one, held to the last row: 1→0, 2→1, 9→2. An
    // empty list gives -1.
    const RecordList records{record(10, {}), record(11, {}), record(12, {})};
    EXPECT_EQ(RecordListState::rowAfterChange(records, 12, 0), 2);
    EXPECT_EQ(RecordListState::rowAfterChange(records, 99, 1), 0);
    EXPECT_EQ(RecordListState::rowAfterChange(records, 99, 2), 1);
    EXPECT_EQ(RecordListState::rowAfterChange(records, 99, 9), 2);
    EXPECT_EQ(RecordListState::rowAfterChange({}, 10, 0), -1);
    // rememberedRow gives the single remembered row, or 0 for none or several.
    EXPECT_EQ(RecordListState::rememberedRow({}), 0);
    EXPECT_EQ(RecordListState::rememberedRow({4}), 4);
    EXPECT_EQ(RecordListState::rememberedRow({1, 4}), 0);
}

} // namespace

namespace {

// The searched text of a record the plain way: every searchable field's value as text, joined
// with a character no search text holds, lower-cased as a whole.
QString plainSearchText(const RecordDict& record, bool protectOn)
{
    // The reference text gets the same field order, hiding and separators the state is expected to
    // use.
    QString joined;
    for (const FieldDefinition& f : structure()) {
        // Fields that are not searchable or not stored add nothing, not even a separator.
        if (!fieldTypeTraits(f.type).searchable || !record.contains(f.id))
            continue;
        // Only passwords whose structure asks are hidden, and only while protected.
        if (protectOn && f.type == FieldType::Password &&
            f.structure.toMap().value(QStringLiteral("Ask")).toBool())
            continue;
        const QVariant value = record.value(f.id);
        if (f.type == FieldType::Choose) {
            const QStringList items = f.chooseItems();
            const qint64 index = value.toLongLong();
            // An index outside the items adds empty text, but the separator after it is still
            // added.
            joined += index >= 0 && index < items.size() ? items.at(index) : QString();
        } else if (f.type == FieldType::Password && value.typeId() == QMetaType::QVariantMap) {
            joined += value.toMap().value(QStringLiteral("t")).toString();
        } else {
            joined += value.toString();
        }
        // The separator keeps neighbouring field texts from joining into one match, such as "bob"
        // followed by "annual".
        joined += QChar(0);
    }
    // Lower-casing the whole text lets characters that lower-case to two characters, such as "İ",
    // match as they would in one string.
    return joined.toLower();
}

// Text that searches nothing (empty or blanks, as in the table above) keeps every record.
// Otherwise each record's reference text must contain the lower-cased needle.
QList<qint64> plainSearch(const RecordList& records, const QString& text, bool protectOn)
{
    QList<qint64> found;
    for (const RecordPtr& r : records)
        if (RecordListState::searchesNothing(text) ||
            plainSearchText(*r, protectOn).contains(text.toLower()))
            found.append(r->recId);
    return found;
}

// Stores raw bytes through appendText, so the name never passes through QString::fromUtf8 before
// the state reads it. The byte count is given, so the bytes are taken exactly as listed.
RecordPtr rawNamed(qint64 id, const QByteArray& utf8)
{
    auto r = std::make_shared<RecordDict>();
    r->recId = id;
    r->created = double(id);
    // The size is passed as int, so the texts given here must be short.
    r->appendText(kName, utf8.constData(), int(utf8.size()));
    return r;
}

// Texts where lower-casing, decoding or the field and record boundaries could go wrong.
RecordList trickyRecords()
{
    // Record 5 stores empty values and record 6 none. Record 8 stores a choice index past the
    // items. Record 10 stores a password as plain text. Record 14 holds a lone surrogate.
    const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    return {
        record(1, {{kName, s("ÄRGER über Éclair")}, {kKind, qint64(1)}}),
        record(2, {{kName, s("e\u0301te\u0301")}, {kPrice, s("12.50")}}),
        // Non-BMP: DESERET CAPITAL LONG I lower-cases to U+10428; a math letter does not.
        record(3, {{kName, s("\U00010400x\U0001D400")}, {kDone, s("1")}}),
        // Lower-cases to two characters.
        record(4, {{kName, s("İstanbul")}, {kPin, password(s("ΣΟΦΊΑ"))}}),
        record(5, {{kName, QString()}, {kKind, qint64(0)}, {kPrice, QString()}}),
        record(6, {}),
        record(7, {{kName, s("STRASSE straße")}, {kPlainPin, password(s("Ünïcode"))}}),
        record(8, {{kName, s("ann")}, {kKind, qint64(5)}, {kDone, s("0")}}),
        record(9, {{kName, s("\xEF\xBB\xBF"
                             "bom")},
                   {kPrice, qint64(42)}}),
        record(10, {{kName, s("line\nbreak\ttab")}, {kPlainPin, s("plain pin")}}),
        rawNamed(11, QByteArray("bad \xC3 utf8 \xE2\x82", 12)),
        rawNamed(12, QByteArray("ASCII ONLY Name")),
        record(13, {{kName, s("an")}, {kKind, qint64(0)}, {kPrice, s("nual")}}),
        record(14, {{kName, QString(QChar(0xD801))}, {kPrice, s("lone")}}),
    };
}

class PlainSearchTable : public ::testing::TestWithParam<bool> {};

} // namespace

// Three states must match the reference for each needle: a fresh one, one searched in turn, and
// one read ahead by prepareSearch.
TEST_P(PlainSearchTable, findsWhatThePlainSearchFindsInTheSameOrder)
{
    const bool protectOn = GetParam();
    const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const QStringList needles{s("a"),
                              s("Ä"),
                              s("ä"),
                              s("ärger ü"),
                              s("éclair"),
                              s("É"),
                              s("e\u0301"),
                              s("\u0301t"),
                              s("\U00010428"),
                              s("\U00010400"),
                              s("\U0001D400"),
                              s("x\U0001D400"),
                              s("i\u0307s"),
                              s("İ"),
                              s("σοφία"),
                              s("ΣΟΦ"),
                              s("ß"),
                              s("ss"),
                              s("strasse"),
                              s("ünï"),
                              s("1"),
                              s("0"),
                              s("12.5"),
                              s("annual"),
                              s("monthly"),
                              s("ann"),
                              QString::fromUtf16(u"an\0nual", 7),
                              QString::fromUtf16(u"annual\0", 7),
                              s("nual"),
                              s("\uFEFFbom"),
                              s("bom"),
                              s("\uFFFD"),
                              s(" utf8 "),
                              s("ascii only"),
                              s("name"),
                              s("lone"),
                              QString(QChar(0xD801)),
                              s("\n"),
                              s("break\tt"),
                              s("plain"),
                              s("42"),
                              s("sesame"),
                              s(" "),
                              s(""),
                              s("zzz"),
                              s("e")};
    const RecordList source = trickyRecords();
    RecordListState state;
    state.setProtected(protectOn);
    state.setStructure(structure());
    // Once searched without anything kept, then as typed after earlier searches, read ahead.
    RecordListState ahead;
    ahead.setProtected(protectOn);
    ahead.setStructure(structure());
    ahead.prepareSearch(source);
    // state and ahead keep what they learned across needles, so each search follows all earlier
    // ones.
    for (const QString& needle : needles) {
        SCOPED_TRACE(needle.toStdString());
        const QList<qint64> plain = plainSearch(source, needle, protectOn);
        RecordListState fresh;
        fresh.setProtected(protectOn);
        fresh.setStructure(structure());
        EXPECT_EQ(ids(fresh.search(source, needle)), plain);
        EXPECT_EQ(ids(state.search(source, needle)), plain);
        EXPECT_EQ(ids(ahead.search(source, needle)), plain);
        // A list in another order, and a part of it.
        RecordList reversed(source.rbegin(), source.rend());
        QList<qint64> plainReversed(plain.rbegin(), plain.rend());
        EXPECT_EQ(ids(state.search(reversed, needle)), plainReversed);
        // mid(3, 6) holds records 4 to 9, a part of what ahead read, searched after searches of
        // the whole.
        EXPECT_EQ(ids(ahead.search(source.mid(3, 6), needle)),
                  plainSearch(source.mid(3, 6), needle, protectOn));
    }
}

// Runs the whole table once with protection off and once with it on.
INSTANTIATE_TEST_SUITE_P(Protection, PlainSearchTable, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "protected" : "unprotected");
});

namespace {

// Texts read in their bytes, and those that are not: lengths around the sixteen bytes read at
// once, letters whose case differs by one bit beside signs that differ by the same bit, ASCII
// before and after other characters, characters that lower-case to ASCII, values that are no
// texts.
RecordList inPlaceRecords()
{
    // Record 6 stores a double price and a choice given as text. Record 7 stores an integer price
    // and a boolean checkbox. Record 10's name holds a NUL character.
    const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    return {
        record(1, {{kName, s("The Quick Brown Fox Jumps Over The Lazy Dog")}}),
        record(2, {{kName, s("AAAAAAAAAAAAAAABcd")}, {kKind, qint64(1)}}),
        record(3, {{kName, s("@home `tick` [x] {y} ^_ ~ \x7f")}}),
        record(4, {{kName, s("KELVIN \u212A and \u00C5ngstr\u00F6m")}}),
        record(5, {{kName, s("ascii match first then \u00E9")}, {kPrice, s("\u00E9 then ascii")}}),
        record(6, {{kName, s("Six")}, {kPrice, 1234.5}, {kKind, s("1")}}),
        record(7, {{kName, s("Seven")}, {kPrice, qint64(99)}, {kDone, true}}),
        record(8, {{kName, s("Eight")},
                   {kPin, password(s("\u00DCBER secret"))},
                   {kPlainPin, password(s("PLAIN pass"))}}),
        record(9, {{kName, s("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxZz")}}),
        record(10, {{kName, QString::fromUtf16(u"ab\0cd", 5)}, {kKind, qint64(0)}}),
        record(11, {{kName, s("\u0130STANBUL")}, {kPrice, s("12")}}),
        record(12, {{kName, s("0123456789abcdeF")}, {kPrice, s("0123456789abcdef0")}}),
        record(13, {{kName, s("mail@host [x] ^ ~")}, {kPrice, s("plain@example.org")}}),
    };
}

// The records above many times over, so that several threads share a search.
RecordList manyInPlaceRecords()
{
    // 2000 copies of the 13 records. Each copy is a new RecordDict, so changing one leaves the
    // others alone.
    RecordList records;
    const RecordList some = inPlaceRecords();
    for (qint64 copy = 0; copy < 2000; ++copy)
        for (const RecordPtr& r : some) {
            auto again = std::make_shared<RecordDict>(*r);
            // The id stays unique because the original ids are below 100; copy 5 of record 4
            // becomes 504.
            again->recId = copy * 100 + r->recId;
            // Every so often one of them is left out, so that the matches do not repeat evenly.
            if ((copy * 7 + r->recId) % 5 != 0)
                records.append(again);
        }
    return records;
}

class InPlaceSearchTable : public ::testing::TestWithParam<bool> {};

} // namespace

// The same needles run over the 13 records and over their 20800 copies.
TEST_P(InPlaceSearchTable, findsWhatThePlainSearchFindsInTextsReadInTheirBytes)
{
    const bool many = GetParam();
    const auto s = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const QStringList needles{s("k"),
                              s("K"),
                              s("\u212A"),
                              s("kelvin k"),
                              s("n k"),
                              s("`"),
                              s("@"),
                              s("["),
                              s("{"),
                              s("^"),
                              s("~"),
                              s("\x7f"),
                              s("ab"),
                              s("aaab"),
                              s("bcd"),
                              s("AAAAAAAAAAAAAAABCD"),
                              s("fox"),
                              s("lazy dog"),
                              s("the"),
                              s("dog "),
                              s("\u00E9"),
                              s("ascii"),
                              s("first then"),
                              s("then \u00E9"),
                              s("\u00E9 then"),
                              s("1234.5"),
                              s("34"),
                              s("99"),
                              s("true"),
                              s("monthly"),
                              s("\u00E5ngstr"),
                              s("\u00C5NG"),
                              s("\u00FCber"),
                              s("uber"),
                              s("secret"),
                              s("plain p"),
                              s("i\u0307stanbul"),
                              s("stanbul"),
                              s("istanbul"),
                              QString::fromUtf16(u"b\0c", 3),
                              QString::fromUtf16(u"ab\0", 3),
                              s("cd"),
                              s("xz"),
                              s("zz"),
                              s("xxxxxxxxxxxxxxxxxz"),
                              s("ef"),
                              s("def0"),
                              s("f0"),
                              s("0123456789abcdef")};
    // Not const, because the second loop renames records in place.
    RecordList source = many ? manyInPlaceRecords() : inPlaceRecords();
    // Searched as typed (each text after the others, so narrowings and kept texts are used),
    // fresh, and after the texts were made ahead.
    RecordListState typed;
    typed.setStructure(structure());
    RecordListState ahead;
    ahead.setStructure(structure());
    ahead.prepareSearch(source);
    for (const QString& needle : needles) {
        SCOPED_TRACE(needle.toStdString());
        const QList<qint64> plain = plainSearch(source, needle, false);
        RecordListState fresh;
        fresh.setStructure(structure());
        EXPECT_EQ(ids(fresh.search(source, needle)), plain);
        EXPECT_EQ(ids(typed.search(source, needle)), plain);
        EXPECT_EQ(ids(ahead.search(source, needle)), plain);
    }
    // Texts kept for a record are made again once it changed.
    for (const RecordPtr& r : std::as_const(source))
        if (r->recId % 100 == 4) {
            r->setValue(kName, s("\u00C4rger"));
            typed.forgetRecords({r->recId});
        }
    // "kelvin" must now miss those records, and "ärg" and "Ä" must find them.
    for (const QString& needle : {s("kelvin"), s("\u00E4rg"), s("\u00C4"), s("k")}) {
        SCOPED_TRACE(needle.toStdString());
        EXPECT_EQ(ids(typed.search(source, needle)), plainSearch(source, needle, false));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InPlaceSearchTable, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "manyRecords" : "fewRecords");
});

// 20000 names: ids up to 8192 and every multiple of 3 read "Anne n", the rest "Dan n", so either
// spelling holds "an".
TEST(RecordListState, searchesThatFindEveryRecordOrEveryNarrowedOneListWhatThePlainSearchLists)
{
    // Three threads' worth: the first share holds "anne" in every record, the others in some.
    RecordList source;
    // The first 8192 records all hold "Anne"; after that only one in three does.
    for (qint64 id = 1; id <= 20000; ++id)
        source.append(
            record(id, {{kName, id <= 8192 || id % 3 == 0 ? QStringLiteral("Anne %1").arg(id)
                                                          : QStringLiteral("Dan %1").arg(id)}}));
    RecordListState typed;
    typed.setStructure(structure());
    // Every record; every one again among them; some in whole and in partial shares; every one
    // of those among them; some among every one; the first again, remembered.
    for (const char* text : {"a", "an", "ann", "anne", "dan", "a"}) {
        SCOPED_TRACE(text);
        const QString needle = QString::fromLatin1(text);
        const QList<qint64> plain = plainSearch(source, needle, false);
        EXPECT_EQ(ids(typed.search(source, needle)), plain);
        RecordListState fresh;
        fresh.setStructure(structure());
        EXPECT_EQ(ids(fresh.search(source, needle)), plain);
    }
    // Every name holds "an", so the whole source comes back.
    EXPECT_EQ(typed.search(source, QStringLiteral("an")).size(), source.size());
    // When the text matches every record, the result is expected to share the source list's data
    // (Qt implicit sharing) instead of being built anew.
    EXPECT_TRUE(typed.search(source, QStringLiteral("a")).constData() == source.constData());
}

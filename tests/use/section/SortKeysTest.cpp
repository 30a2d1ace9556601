#include "RecordListState.h"

#include "FieldType.h"
#include "FieldValueText.h"
#include "LargePages.h"
#include "ListedRecords.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr qint64 kText = 1, kNumber = 2, kDate = 3, kTime = 4, kMoment = 5, kChoice = 6,
                 kSecret = 7, kCheck = 8, kMail = 9, kFormula = 10;

using ListedRecords::field;
using ListedRecords::ids;

const QStringList kItems{QStringLiteral("Monthly"), QStringLiteral("annual"),
                         QStringLiteral("Ärger"), QStringLiteral("ANNUAL"),
                         QString(QChar(0xE000)) + QStringLiteral("x")};

FieldStructure mixedStructure()
{
    QVariantList items;
    for (const QString& item : kItems)
        items.append(item);
    return {field(kText, FieldType::Main),
            field(kNumber, FieldType::Number),
            field(kDate, FieldType::Date),
            field(kTime, FieldType::Time),
            field(kMoment, FieldType::DateTime),
            field(kChoice, FieldType::Choose, items),
            field(kSecret, FieldType::Password, QVariantList{}),
            field(kCheck, FieldType::Checkbox,
                  QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Done")}}),
            field(kMail, FieldType::Email),
            field(kFormula, FieldType::Calculation)};
}

QString text(const char16_t* utf16)
{
    return QString::fromUtf16(utf16);
}

QVariant pair(const char* date, const char* time)
{
    return QVariantList{QString::fromLatin1(date), QString::fromLatin1(time)};
}

QVariant secret(const QString& text)
{
    return QVariantMap{{QStringLiteral("t"), text}, {QStringLiteral("s"), false}};
}

// The values one field's records take in turn; an invalid QVariant leaves the field out.
QList<QVariant> valuesOf(qint64 fieldId)
{
    const QList<QVariant> texts{
        QStringLiteral("apple"),
        QStringLiteral("Apple"),
        QStringLiteral("APPLE"),
        QStringLiteral("banana"),
        QString(),
        QVariant(),
        QStringLiteral("zebra"),
        QStringLiteral("Zebra"),
        text(u"éclair"),
        text(u"Éclair"),
        text(u"straße"),
        QStringLiteral("STRASSE"),
        text(u"İstanbul"),
        text(u"ΣΊΣΥΦΟΣ"),
        text(u"σίσυφος"),
        text(u"東京"),
        text(u"\U0001F600 smile"),   // beyond U+FFFF: a surrogate pair
        text(u"\U00010400 deseret"), // folds to another surrogate pair
        text(u"\uE000 private"),
        text(u"\uFF21 wide"),
        text(u"\uFFFD"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QStringLiteral("abcdefgh"),
        QStringLiteral("abcdefghi"),
        QStringLiteral("ABCDEFGHa"),
        QStringLiteral("abcdefgh") + QString(QChar(0)),
        text(u"abcdefgé"),
        QStringLiteral("abcdefghijklmnop"),
        QStringLiteral("abcdefghijklmnopq"),
        QStringLiteral("ABCDEFGHIJKLMNOPa"),
        QStringLiteral("abcdefghijklmnop") + QString(QChar(0)),
        text(u"abcdefghijklmnoé"),
        text(u"abcdefghijklmnopé"),
        QStringLiteral("10"),
        QStringLiteral("9"),
        qint64(5),
        2.5,
        true,
        pair("1", "2"),
        secret(QStringLiteral("hidden")),
    };
    switch (fieldId) {
    case kText:
    case kMail:
        return texts;
    case kSecret:
        return {secret(QStringLiteral("Secret")),
                secret(QStringLiteral("secret")),
                secret(QString()),
                secret(text(u"\U0001F600")),
                secret(text(u"\uE000")),
                QStringLiteral("plain"),
                QVariant(),
                qint64(3)};
    case kCheck:
        return {QStringLiteral("1"), QStringLiteral("0"), QString(), QVariant(), qint64(1)};
    case kChoice:
        return {qint64(0), qint64(1),           qint64(2),  qint64(3), qint64(4),
                qint64(5), qint64(-1),          QVariant(), int(1),    QStringLiteral("3"),
                QString(), QStringLiteral("x"), 1.0};
    case kNumber:
    case kFormula:
        return {QStringLiteral("10"),
                QStringLiteral("9"),
                QString(),
                QVariant(),
                QStringLiteral("-1"),
                QStringLiteral("-0"),
                QStringLiteral("0"),
                QStringLiteral("007"),
                QStringLiteral("1.5"),
                QStringLiteral("1.50"),
                QStringLiteral("0.1"),
                QStringLiteral("0.30000000000000004"),
                QStringLiteral("3.14159265358979323846"),
                QStringLiteral("99999999999999999999999"),
                QStringLiteral("123456789012345678901234567890"),
                QStringLiteral("abc"),
                QStringLiteral(" 12"),
                QStringLiteral("12 "),
                QStringLiteral("+3"),
                QStringLiteral("1e3"),
                QStringLiteral("1,5"),
                QStringLiteral(".5"),
                QStringLiteral("5."),
                QStringLiteral("-"),
                QStringLiteral("inf"),
                QStringLiteral("-inf"),
                QStringLiteral("nan"),
                QStringLiteral("1e400"),
                text(u"１２"),
                qint64(4),
                int(3),
                2.25,
                true,
                pair("7", "8")};
    case kDate:
    case kTime:
        return {QStringLiteral("1700000120"),
                QStringLiteral("1700000000"),
                QString(),
                QStringLiteral(" "),
                QVariant(),
                QStringLiteral("  1700000060 "),
                QStringLiteral("-86400"),
                QStringLiteral("86400.5"),
                QStringLiteral("+5"),
                QStringLiteral("abc"),
                QStringLiteral("1e5"),
                QStringLiteral("12abc"),
                qint64(100),
                2.5,
                pair("1", "2")};
    case kMoment:
        return {pair("1700000120", "1700000120"),
                pair("1700000000", "3600"),
                pair("", ""),
                QVariant(),
                pair("abc", "1"),
                pair("-86400", "-5"),
                pair("86400.9", "59.9"),
                QStringLiteral("123"),
                qint64(7)};
    default:
        return {};
    }
}

// Records whose values of each field repeat in another rhythm, so that every field has ties and
// an order of its own; the record times tie too.
RecordList mixedRecords()
{
    RecordList records;
    constexpr int kCount = 150;
    for (int i = 0; i < kCount; ++i) {
        auto r = std::make_shared<RecordDict>();
        r->recId = i + 1;
        r->created = double(1000 + (i * 7) % 11);
        r->modified = i % 3 == 0 ? 0 : double(2000 + (i * 5) % 13);
        for (const FieldDefinition& field : mixedStructure()) {
            const QList<QVariant> values = valuesOf(field.id);
            const QVariant& value = values.at((i * 13 + int(field.id)) % values.size());
            if (value.isValid())
                r->setValue(field.id, value);
        }
        records.append(r);
    }
    return records;
}

// Sorts `records` as a list state that has not seen them yet.
bool sortedAfresh(RecordList& records, qint64 fieldId, bool descending)
{
    RecordListState state;
    state.setStructure(mixedStructure());
    state.setSorting({fieldId, descending ? 1 : 0});
    return state.sort(records);
}

// The order found the straightforward way: a key per record from its value (a QString
// case-folded, or a double), compared by operator<, in a stable sort.
QList<qint64> plainSortedIds(const RecordList& records, qint64 fieldId, bool descending)
{
    FieldType type = fieldId == -1 ? FieldType::CreationTime : FieldType::ModificationTime;
    QStringList items;
    for (const FieldDefinition& field : mixedStructure())
        if (field.id == fieldId) {
            type = field.type;
            items = field.chooseItems();
        }
    const qsizetype count = records.size();
    std::vector<qsizetype> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[size_t(i)] = i;
    const auto sortBy = [&](const auto& keys) {
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)]
                              : keys[size_t(a)] < keys[size_t(b)];
        });
    };
    if (fieldTypeTraits(type).sortedAs == FieldSortKind::Text) {
        std::vector<QString> keys;
        for (const RecordPtr& r : records)
            keys.push_back(
                FieldValueText::plainText(type, items, r->value(fieldId)).toCaseFolded());
        sortBy(keys);
    } else {
        std::vector<double> keys;
        for (const RecordPtr& r : records)
            keys.push_back(type == FieldType::CreationTime ? r->created
                           : type == FieldType::ModificationTime
                               ? r->modified
                               : RecordListState::numberKey(type, r->value(fieldId)));
        sortBy(keys);
    }
    QList<qint64> ids;
    for (qsizetype i : order)
        ids.append(records.at(i)->recId);
    return ids;
}

struct KeyCase {
    const char* name;
    qint64 fieldId;
};

class SortKeyTable : public ::testing::TestWithParam<std::tuple<KeyCase, bool>> {};

TEST_P(SortKeyTable, sortsAsTheCaseFoldedTextsOrNumbersOfTheValuesSortStably)
{
    const auto& [key, descending] = GetParam();
    RecordList records = mixedRecords();
    // Each record once more, in reverse: equal keys far apart keep their order.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        auto copy = std::make_shared<RecordDict>(*records.at(i));
        copy->recId += 1000;
        records.append(copy);
    }
    const QList<qint64> expected = plainSortedIds(records, key.fieldId, descending);
    ASSERT_TRUE(sortedAfresh(records, key.fieldId, descending));
    EXPECT_EQ(ids(records), expected);
}

// Enough records that their keys are read in several parts at once (two from 250 rounds on).
RecordList repeatedRecords(int rounds = 500)
{
    const RecordList some = mixedRecords();
    RecordList records;
    for (int round = 0; round < rounds; ++round)
        for (qsizetype i = 0; i < some.size(); ++i) {
            // Every other round backwards, so that equal keys come from far apart.
            const RecordPtr& from = some.at(round % 2 ? some.size() - 1 - i : i);
            auto copy = std::make_shared<RecordDict>(*from);
            copy->recId += qint64(round) * 1000;
            records.append(copy);
        }
    return records;
}

TEST_P(SortKeyTable, sortsManyRecordsReadSideBySideAsTheirValuesSortStably)
{
    const auto& [key, descending] = GetParam();
    RecordList records = repeatedRecords();
    const QList<qint64> expected = plainSortedIds(records, key.fieldId, descending);
    ASSERT_TRUE(sortedAfresh(records, key.fieldId, descending));
    EXPECT_EQ(ids(records), expected);
}

// The sorted list sorted the other way round by the same field, and back, as a header's clicks
// sort it: each time what a stable sort of the list as it stands gives, few records or many.
TEST_P(SortKeyTable, aSortedListSortedTheOtherWayRoundSortsStablyFromWhereItStands)
{
    const auto& [key, descending] = GetParam();
    for (RecordList records : {mixedRecords(), repeatedRecords(250)}) {
        RecordListState state;
        state.setStructure(mixedStructure());
        bool down = descending;
        for (int click = 0; click < 4; ++click) {
            // The third click follows a change of a record in the list.
            if (click == 2) {
                const RecordPtr& changed = records.at(records.size() / 2);
                changed->setValue(key.fieldId, QStringLiteral("m"));
                changed->created = changed->modified = 1005;
                state.forgetRecords({changed->recId});
            }
            const QList<qint64> expected = plainSortedIds(records, key.fieldId, down);
            state.setSorting({key.fieldId, down ? 1 : 0});
            ASSERT_TRUE(state.sort(records));
            ASSERT_EQ(ids(records), expected) << "click " << click << " of " << records.size();
            down = !down;
        }
    }
}

// A list already in the order asked for (records listed as they were made, sorted by when) is
// sorted as a stable sort sorts it, and sorted the other way round from there.
TEST_P(SortKeyTable, aListAlreadyInOrderSortsAsItStandsAndTheOtherWayRound)
{
    const auto& [key, descending] = GetParam();
    RecordList records = repeatedRecords(300);
    ASSERT_TRUE(sortedAfresh(records, key.fieldId, descending));
    // As it stands but for numbers that are no number (NaN), which no order places.
    const QList<qint64> expected = plainSortedIds(records, key.fieldId, descending);
    RecordListState state;
    state.setStructure(mixedStructure());
    state.setSorting({key.fieldId, descending ? 1 : 0});
    ASSERT_TRUE(state.sort(records));
    EXPECT_EQ(ids(records), expected);
    const QList<qint64> flipped = plainSortedIds(records, key.fieldId, !descending);
    state.setSorting({key.fieldId, descending ? 0 : 1});
    ASSERT_TRUE(state.sort(records));
    EXPECT_EQ(ids(records), flipped);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SortKeyTable,
    ::testing::Combine(::testing::Values(KeyCase{"text", kText}, KeyCase{"number", kNumber},
                                         KeyCase{"date", kDate}, KeyCase{"time", kTime},
                                         KeyCase{"dateAndTime", kMoment},
                                         KeyCase{"choice", kChoice}, KeyCase{"password", kSecret},
                                         KeyCase{"checkbox", kCheck}, KeyCase{"email", kMail},
                                         KeyCase{"calculation", kFormula}, KeyCase{"created", -1},
                                         KeyCase{"modified", -2}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Descending" : "Ascending");
    });

// Texts beyond U+FFFF sort before those from U+E000 on, as their UTF-16 code units do, and
// upper and lower case of a letter beyond U+FFFF are one key.
TEST(SortKeys, textsCompareByTheirCaseFoldedUtf16CodeUnits)
{
    RecordList records;
    const QList<QString> texts{text(u"\uE000"), text(u"\U00010428"), text(u"\uFFFD"),
                               text(u"\U00010400"), QStringLiteral("z")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto r = std::make_shared<RecordDict>();
        r->recId = i + 1;
        r->setValue(kText, texts.at(i));
        records.append(r);
    }
    RecordListState state;
    state.setStructure(mixedStructure());
    state.setSorting({kText, 0});
    ASSERT_TRUE(state.sort(records));
    EXPECT_EQ(ids(records), (QList<qint64>{5, 2, 4, 1, 3}));
}

// A group switched back to lists what a fresh sort lists, also after one of its records changed.
TEST(SortKeys, aGroupSwitchedBackToListsItsRecordsSortedAfresh)
{
    RecordList all = mixedRecords();
    const RecordList first = all.mid(0, 60);
    const RecordList second = all.mid(60, 60);
    RecordListState state;
    state.setStructure(mixedStructure());
    state.setSorting({kText, 0});
    const QList<qint64> firstSorted = ids(state.list(first, {}));
    EXPECT_EQ(firstSorted, plainSortedIds(first, kText, false));
    EXPECT_EQ(ids(state.list(second, {})), plainSortedIds(second, kText, false));
    EXPECT_EQ(ids(state.list(all, {})), plainSortedIds(all, kText, false));
    EXPECT_EQ(ids(state.list(first, {})), firstSorted);

    first.at(0)->setValue(kText, QStringLiteral("zzz"));
    state.forgetRecords({first.at(0)->recId});
    EXPECT_EQ(ids(state.list(second, {})), plainSortedIds(second, kText, false));
    const QList<qint64> changed = ids(state.list(first, {}));
    EXPECT_EQ(changed, plainSortedIds(first, kText, false));
    EXPECT_NE(changed, firstSorted);
    state.setSorting({kNumber, 1});
    EXPECT_EQ(ids(state.list(second, {})), plainSortedIds(second, kNumber, true));
    EXPECT_EQ(ids(state.list(first, {})), plainSortedIds(first, kNumber, true));
}

} // namespace

// Room a sort is about to write whole is in memory at once, the pages it lies in and no others;
// where the kernel cannot do that, nothing is asked for.
TEST(LargePages, roomAboutToBeWrittenWholeIsInMemoryAtOnce)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = 64;
    void* const mapped =
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* const base = static_cast<char*>(mapped);
    const auto resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(base, pages * page, in.data()), 0);
        std::vector<bool> flags;
        for (const unsigned char flag : in)
            flags.push_back((flag & 1) != 0);
        return flags;
    };
    EXPECT_EQ(resident(), std::vector<bool>(pages, false));

    // From the middle of page 2 to the middle of page 40.
    LargePages::populate(base + 2 * page + page / 2, 38 * page);
#ifdef MADV_POPULATE_WRITE
    if (madvise(base + (pages - 1) * page, page, MADV_POPULATE_WRITE) != 0) {
        munmap(mapped, pages * page);
        GTEST_SKIP() << "this kernel does not populate on request";
    }
    std::vector<bool> expected(pages, false);
    for (size_t p = 2; p <= 40; ++p)
        expected[p] = true;
    expected[pages - 1] = true; // asked for just now
    EXPECT_EQ(resident(), expected);
#else
    EXPECT_EQ(resident(), std::vector<bool>(pages, false));
#endif
    munmap(mapped, pages * page);
}

// How a load tells the form of each value a copy of its rows would take as held, added by itself
// or stored otherwise: the same answers whether the load keeps the values or only looks at them.
// Every value goes over as it is held (an empty one, a real, a text that is no plain UTF-8 ...),
// but for a picture, whose record is added by itself, and picture bytes, which stand for none.
#include "FieldDefinition.h"
#include "RecordRowCopy.h"
#include "StoreFixture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using storetest::exec;

// One value, as an SQL literal, and its form in a field of each storage of `kFields`, in their
// order: A as held, O otherwise, B by itself.
struct FormCase {
    const char* value;
    const char* forms;
};

struct FieldOfStorage {
    FieldType type;
    const char* usual; // a value held as it is
};
// Text, Number, TextPair, Picture, Choice, Password, None.
const FieldOfStorage kFields[] = {
    {FieldType::SmallText, "'x'"},     {FieldType::Number, "1.5"}, {FieldType::DateTime, "'1,2'"},
    {FieldType::Image, "0"},           {FieldType::Choose, "1"},   {FieldType::Password, "'p'"},
    {FieldType::CreationTime, "NULL"},
};

const FormCase kCases[] = {
    {"NULL", "AAAAAAA"},
    {"0", "AAAAAAA"},
    {"7", "AAABAAA"},
    {"-3", "AAAAAAA"},
    {"9007199254740991", "AAABAAA"},
    {"9007199254740992", "AAABAAA"},
    {"-9007199254740991", "AAAAAAA"},
    {"-9007199254740992", "AAAAAAA"},
    {"1152921504606846976", "AAABAAA"},
    {"0.0", "AAAAAAA"},
    {"-0.0", "AAAAAAA"},
    {"1.5", "AAABAAA"},
    {"0.30000000000000004", "AAAAAAA"},
    {"123.45", "AAABAAA"},
    {"100000000000000.0", "AAABAAA"},
    {"999999999999999.0", "AAABAAA"},
    {"1e15", "AAABAAA"},
    {"123456789012345.6", "AAABAAA"},
    {"0.0001", "AAAAAAA"},
    {"0.00012345", "AAAAAAA"},
    {"0.00009999", "AAAAAAA"},
    {"1e20", "AAABAAA"},
    {"1.5e-7", "AAAAAAA"},
    {"9e999", "AAABAAA"},
    {"-9e999", "AAAAAAA"},
    {"1.7976931348623157e308", "AAABAAA"},
    {"4.9e-324", "AAAAAAA"},
    {"'abc'", "AAAAAAA"},
    {"''", "AAAAAAA"},
    {"'abcdefg'", "AAAAAAA"},
    {"'abcdefgh'", "AAAAAAA"},
    {"'abcdefghi'", "AAAAAAA"},
    {"'abcdefghijklmnopq'", "AAAAAAA"},
    {"'Zürich ☎ 𝄞'", "AAAAAAA"},
    {"'abcdefgh' || 'é'", "AAAAAAA"},
    {"'abcdefghijklmnop' || 'é'", "AAAAAAA"},
    {"CAST(X'F48FBFBF' AS TEXT)", "AAAAAAA"}, // U+10FFFF
    {"CAST(X'C328' AS TEXT)", "AAAAAAA"},
    {"CAST(X'EFBBBF41' AS TEXT)", "AAAAAAA"}, // a byte-order mark
    {"CAST(X'EFBFBF' AS TEXT)", "AAAAAAA"},   // U+FFFF
    {"CAST(X'EFBFBE' AS TEXT)", "AAAAAAA"},   // U+FFFE
    {"CAST(X'C080' AS TEXT)", "AAAAAAA"},     // overlong forms
    {"CAST(X'E08080' AS TEXT)", "AAAAAAA"},
    {"CAST(X'F08F8080' AS TEXT)", "AAAAAAA"},
    {"CAST(X'EDA080' AS TEXT)", "AAAAAAA"},   // a surrogate
    {"CAST(X'F4908080' AS TEXT)", "AAAAAAA"}, // past U+10FFFF
    {"CAST(X'8061' AS TEXT)", "AAAAAAA"},
    {"CAST(X'FF' AS TEXT)", "AAAAAAA"},
    // Broken at the end of the first eight bytes, past them, and in the last eight of many.
    {"CAST(X'61626364656667C3' AS TEXT)", "AAAAAAA"},
    {"CAST(X'616263646566676869C3' AS TEXT)", "AAAAAAA"},
    {"CAST(X'6162636465666768697071727374C3' AS TEXT)", "AAAAAAA"},
    {"CAST(X'C3A9616263646566676869C3' AS TEXT)", "AAAAAAA"},
    {"'a,b'", "AAAAAAA"},
    {"'a,b,c'", "AAAAAAA"},
    {"','", "AAAAAAA"},
    {"'abcdefghij,klmnopqrstu'", "AAAAAAA"},
    {"'abcdefghij,klmnopqrstu,'", "AAAAAAA"},
    {"'12.50'", "AAABAAA"},
    {"' 7'", "AAABAAA"},
    {"'1e3'", "AAABAAA"},
    {"'x' || char(0) || 'y'", "AAAAAAA"},
    {"X'00FF10'", "AAAOAAA"},
};

class RowFormTest : public storetest::StoreTest {};

// The forms the last load noted, one letter per row in row order.
QString notedForms(const DBManager& db, qsizetype rows)
{
    const auto& read = db.records().lastRead();
    QString forms;
    if (!read)
        return forms;
    for (qint64 id = 1; id <= rows; ++id)
        forms += read->byThemselves.contains(id) ? QLatin1Char('B')
                 : read->otherwise.contains(id)  ? QLatin1Char('O')
                                                 : QLatin1Char('A');
    return forms;
}

TEST_F(RowFormTest, TellsEachValuesFormWhetherItsValuesAreKeptOrOnlyLookedAt)
{
    openNew();
    QStringList columns;
    QStringList usual;
    for (const FieldOfStorage& field : kFields) {
        const qint64 id =
            addField(QStringLiteral("F%1").arg(columns.size()), field.type,
                     field.type == FieldType::Choose ? QVariant(QVariantList{QStringLiteral("a")})
                                                     : QVariant(QVariantList{}));
        columns << QStringLiteral("`%1`").arg(id);
        usual << QString::fromLatin1(field.usual);
    }
    // The fields a new database starts with hold values as they are held.
    QStringList others;
    for (const FieldDefinition& field : db.structure().dbStructure()) {
        const QString column = QStringLiteral("`%1`").arg(field.id);
        if (columns.contains(column))
            continue;
        ASSERT_EQ(fieldTypeTraits(field.type).storage, FieldStorage::Text);
        others << column;
    }
    // Row 1 holds every value as it is held; then a row for each case and field, that field's
    // value the case's, the others as held.
    QString sql = QStringLiteral("INSERT INTO data_table (id, create_date, edit_date, %1) VALUES ")
                      .arg((columns + others).join(QStringLiteral(", ")));
    const QString othersUsual = QStringList(others.size(), QStringLiteral("'x'")).join(", ");
    const auto row = [&](qint64 id, const QStringList& values) {
        return QStringLiteral("(%1, 1000.5, 1500.25, %2)")
            .arg(id)
            .arg((others.isEmpty() ? values : values + QStringList{othersUsual}).join(", "));
    };
    qint64 id = 1;
    QStringList rows{row(1, usual)};
    for (const FormCase& c : kCases) {
        for (qsizetype f = 0; f < columns.size(); ++f) {
            QStringList values = usual;
            values[f] = QString::fromUtf8(c.value);
            rows << row(++id, values);
        }
    }
    exec(bundle, sql + rows.join(QStringLiteral(", ")));

    QString expected = QStringLiteral("A");
    for (const FormCase& c : kCases)
        expected += QString::fromLatin1(c.forms);
    // Kept values are looked at as they are read; the others as they are.
    ASSERT_TRUE(db.records().loadDbData(true));
    const QString kept = notedForms(db, id);
    ASSERT_TRUE(db.records().loadTimesOnly(true));
    const QString lookedAt = notedForms(db, id);
    for (qsizetype i = 0; i < qsizetype(std::size(kCases)); ++i) {
        const auto at = 1 + i * columns.size();
        SCOPED_TRACE(kCases[i].value);
        EXPECT_EQ(kept.mid(at, columns.size()).toStdString(), kCases[i].forms);
        EXPECT_EQ(lookedAt.mid(at, columns.size()).toStdString(), kCases[i].forms);
    }
    EXPECT_EQ(kept.left(1), QStringLiteral("A"));
    EXPECT_EQ(lookedAt, kept);
    EXPECT_EQ(kept.size(), expected.size());
}

} // namespace

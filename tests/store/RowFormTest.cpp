// How a load tells the form of each value a copy of its rows would take as held, added by itself
// or stored otherwise: the same answers whether the load keeps the values or only looks at them,
// over values at the edges of every check (reals at the edges of their plain text, integers at the
// edges of exact reals, texts that are no plain UTF-8 at every place in an eight-byte word).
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
    {"NULL", "OOOAOOA"},
    {"0", "OOBAAOO"},
    {"7", "OOBBAOO"},
    {"-3", "OOBAAOO"},
    {"9007199254740991", "OOBBAOO"},
    {"9007199254740992", "OBBBBOO"},
    {"-9007199254740991", "OOBAAOO"},
    {"-9007199254740992", "OBBABOO"},
    {"1152921504606846976", "OBBBBOO"},
    {"0.0", "OABABOO"},
    {"-0.0", "OBBABOO"},
    {"1.5", "OABBBOO"},
    {"0.30000000000000004", "BBBABOO"},
    {"123.45", "OABBBOO"},
    {"100000000000000.0", "OABBBOO"},
    {"999999999999999.0", "OABBBOO"},
    {"1e15", "BBBBBOO"},
    {"123456789012345.6", "BBBBBOO"},
    {"0.0001", "OABABOO"},
    {"0.00012345", "OABABOO"},
    {"0.00009999", "BBBABOO"},
    {"1e20", "BBBBBOO"},
    {"1.5e-7", "BBBABOO"},
    {"9e999", "BBBBBOO"},
    {"-9e999", "BBBABOO"},
    {"1.7976931348623157e308", "BBBBBOO"},
    {"4.9e-324", "BBBABOO"},
    {"'abc'", "ABBABAO"},
    {"''", "ABBABAA"},
    {"'abcdefg'", "ABBABAO"},
    {"'abcdefgh'", "ABBABAO"},
    {"'abcdefghi'", "ABBABAO"},
    {"'abcdefghijklmnopq'", "ABBABAO"},
    {"'Zürich ☎ 𝄞'", "ABBABAO"},
    {"'abcdefgh' || 'é'", "ABBABAO"},
    {"'abcdefghijklmnop' || 'é'", "ABBABAO"},
    {"CAST(X'F48FBFBF' AS TEXT)", "ABBABAO"}, // U+10FFFF
    {"CAST(X'C328' AS TEXT)", "BBBABBO"},
    {"CAST(X'EFBBBF41' AS TEXT)", "BBBABBO"}, // a byte-order mark
    {"CAST(X'EFBFBF' AS TEXT)", "BBBABBO"},   // U+FFFF
    {"CAST(X'EFBFBE' AS TEXT)", "BBBABBO"},   // U+FFFE
    {"CAST(X'C080' AS TEXT)", "BBBABBO"},     // overlong forms
    {"CAST(X'E08080' AS TEXT)", "BBBABBO"},
    {"CAST(X'F08F8080' AS TEXT)", "BBBABBO"},
    {"CAST(X'EDA080' AS TEXT)", "BBBABBO"},   // a surrogate
    {"CAST(X'F4908080' AS TEXT)", "BBBABBO"}, // past U+10FFFF
    {"CAST(X'8061' AS TEXT)", "BBBABBO"},
    {"CAST(X'FF' AS TEXT)", "BBBABBO"},
    // Broken at the end of the first eight bytes, past them, and in the last eight of many.
    {"CAST(X'61626364656667C3' AS TEXT)", "BBBABBO"},
    {"CAST(X'616263646566676869C3' AS TEXT)", "BBBABBO"},
    {"CAST(X'6162636465666768697071727374C3' AS TEXT)", "BBBABBO"},
    {"CAST(X'C3A9616263646566676869C3' AS TEXT)", "BBBABBO"},
    {"'a,b'", "ABAABAO"},
    {"'a,b,c'", "ABBABAO"},
    {"','", "ABAABAO"},
    {"'abcdefghij,klmnopqrstu'", "ABAABAO"},
    {"'abcdefghij,klmnopqrstu,'", "ABBABAO"},
    {"'12.50'", "ABBBBAO"},
    {"' 7'", "ABBBBAO"},
    {"'1e3'", "ABBBBAO"},
    {"'x' || char(0) || 'y'", "ABBABAO"},
    {"X'00FF10'", "BBBOBBO"},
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

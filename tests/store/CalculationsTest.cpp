/*
 * Checks calculation fields at two levels: the static evaluator `CalculationStore::calcExpression`
 * on its own, and whole rebuilds run against a fixture database. Formulas for the evaluator are
 * written in a compact letter notation and paired with value maps keyed by field ID as text. The
 * stored map form of tokens is pinned down exactly. The rebuild tests add rows through the records
 * store, sometimes overwrite columns with raw SQL to plant reals, NULLs or odd texts, then call
 * `loadDbData` before `rebuildAllCalculation`. They compare both the in-memory values and what the
 * file holds after a reload.
 */
#include "SQLiteHelper.h"
#include "StoreFixture.h"

#include <QRandomGenerator>

#include <cmath>

using namespace storetest;

namespace {

// A formula from a compact text: letters are fields (a = 1, b = 2, ...), other characters
// operators.
Formula formula(const QString& text)
{
    // Lowercase letters map by their offset from 'a', so "d" names field 4. Any other character, a
    // digit or a space included, becomes an operator token, so this notation can name fields 1 to
    // 26 only.
    Formula tokens;
    for (const QChar c : text) {
        if (c.isLetter())
            tokens.append(CalculationToken::field(c.unicode() - 'a' + 1));
        else
            tokens.append(CalculationToken::oper(c));
    }
    return tokens;
}

} // namespace

TEST(Calculations, evaluation)
{
    struct Case {
        const char* formula;
        QHash<QString, QString> values;
        QString result;
    };
    // Keys are field IDs as text, so letter a reads "2", d reads "10" and g reads "0". No key "9"
    // exists, so letter i names a missing value.
    const QHash<QString, QString> v{{"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "10"},
                                    {"5", "8"}, {"6", "7"}, {"7", "0"}, {"8", "1"}};
    // The cases fix precedence and associativity: "a+b*c" traces to 2 + 12 = 14, "a*b+c" to 6 + 4
    // = 10, and "d-c-b" to (10 - 4) - 3 = 3, left to right. An expected empty string means no
    // result: a missing or empty value, or tokens that do not alternate field, operator, field. A
    // text such as "12.5 kg" reads as its leading number, and "abc" reads as 0.
    const Case cases[] = {
        {"a+b*c", v, "14"}, // 2 + 3 * 4
        {"a*b+c", v, "10"}, // 2 * 3 + 4
        {"d-c-b", v, "3"},  // 10 - 4 - 3
        {"e/c/a", v, "1"},  // 8 / 4 / 2
        {"f/g", v, "7"},    // division by zero leaves the dividend
        {"f/g+h", v, "8"},
        {"h/b", v, "0.3333333333333333"},
        {"a-c", v, "-2"},
        {"a/c", v, "0.5"},
        {"a*i", v, ""}, // a missing value, even when multiplied by 0
        {"g*i", v, ""},
        {"a+", v, ""}, // too short, ends with an operator
        {"a", v, ""},
        {"ab+", v, ""}, // field field operator
        {"+a+b", v, ""},
        {"a+b-", v, ""},
        {"", v, ""},
        {"a+b", {{"1", "12.5 kg"}, {"2", "abc"}}, "12.5"},
        {"a+b", {{"1", "1"}, {"2", ""}}, ""},
    };
    for (const Case& c : cases) {
        // Adds the formula text to any failure message, so the failing case in the table can be
        // told apart.
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(CalculationStore::calcExpression(formula(c.formula), c.values), c.result);
    }
}

TEST(Calculations, tokensKeepTheirStoredForm)
{
    const Formula f{CalculationToken::field(3), CalculationToken::oper('*'),
                    CalculationToken::field(4)};
    // Each token becomes a map: key T holds the kind ("TN" for a field, "TO" for an operator), and
    // N holds either the field ID as a qint64 or the operator as a string.
    const QVariantList stored = CalculationToken::toStructure(f);
    EXPECT_EQ(stored.at(0).toMap(), (QVariantMap{{"T", "TN"}, {"N", qint64(3)}}));
    EXPECT_EQ(stored.at(1).toMap(), (QVariantMap{{"T", "TO"}, {"N", "*"}}));
    // The round trip must give back an equal formula, so reading stored tokens loses neither kind
    // nor order.
    EXPECT_EQ(CalculationToken::listFromStructure(stored), f);
}

TEST_F(StoreTest, rebuildingEveryCalculation)
{
    openNew();
    const qint64 a = addField("A", FieldType::Number);
    const qint64 b = addField("B", FieldType::Number);
    const qint64 other = addField("Other", FieldType::Number);
    const qint64 sum = addField(
        "Sum", FieldType::Calculation,
        CalculationToken::toStructure(
            {CalculationToken::field(a), CalculationToken::oper('+'), CalculationToken::field(b)}));
    // Only fields named in some calculation's formula ask for a rebuild. Here a and b appear in
    // Sum and `other` does not.
    EXPECT_TRUE(db.calculations().shouldRebuildCalculationFields(a));
    EXPECT_TRUE(db.calculations().shouldRebuildCalculationFields(b));
    EXPECT_FALSE(db.calculations().shouldRebuildCalculationFields(other));

    // The "stale" text planted in Sum shows that the rebuild replaces whatever the record carried:
    // 1.5 + 2 gives "3.5".
    const qint64 r1 =
        db.records().addRecordToDb(recordFor(db, {{a, "1.5"}, {b, "2"}, {sum, "stale"}}));
    // r2 has no value for b. Unlike a missing key in the evaluation test, which gives "", here 1 +
    // 0 gives "1".
    const qint64 r2 = db.records().addRecordToDb(recordFor(db, {{a, "1"}}));
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.calculations().rebuildAllCalculation());
    EXPECT_EQ(db.records().recordDataForID(r1)->value(sum), QVariant("3.5"));
    EXPECT_EQ(db.records().recordDataForID(r2)->value(sum),
              QVariant("1")); // b reads "0.0" after a load
    // Reloading from the file shows the results were written there, not only held in memory.
    ASSERT_TRUE(db.records().loadDbData());
    EXPECT_EQ(db.records().recordDataForID(r1)->value(sum), QVariant("3.5"));
    EXPECT_EQ(db.records().recordDataForID(r2)->value(sum), QVariant("1"));

    // Nothing of a failed rebuild reaches file or memory.
    const SQLiteHelper::TestHook::TriggersRun triggersRun; // the file refuses through a trigger
    // The trigger aborts every UPDATE of data_table, so the rebuild's write to the file cannot
    // succeed.
    exec(bundle,
         "CREATE TRIGGER refuse BEFORE UPDATE ON data_table BEGIN SELECT RAISE(ABORT, 'no'); END");
    // With a set to "9", a rebuild that went through would give 9 + 2 = 11 for r1. Expecting 3.5
    // afterwards shows the failed rebuild left memory as it was.
    db.records().setData("9", a, r1);
    EXPECT_FALSE(db.calculations().rebuildAllCalculation());
    EXPECT_EQ(db.records().recordDataForID(r1)->value(sum), QVariant("3.5"));
}

TEST_F(StoreTest, aRebuildGivesEveryRowTheResultAsText)
{
    openNew();
    const qint64 a = addField("A", FieldType::Number);
    const qint64 sum = addField(
        "Sum", FieldType::Calculation,
        CalculationToken::toStructure(
            {CalculationToken::field(a), CalculationToken::oper('+'), CalculationToken::field(a)}));
    // Already the result, the result as a real, a stale text, nothing at all.
    const qint64 held = db.records().addRecordToDb(recordFor(db, {{a, "1.5"}, {sum, "3"}}));
    const qint64 real = db.records().addRecordToDb(recordFor(db, {{a, "2"}}));
    const qint64 stale = db.records().addRecordToDb(recordFor(db, {{a, "3"}, {sum, "1"}}));
    const qint64 none = db.records().addRecordToDb(recordFor(db, {{a, "4"}}));
    const QString column = db.structure().fieldDictionaryForID(sum)->columnName();
    // Stores the right result, but as the real 4.0, so the rebuild must turn the value's storage
    // class into text even where the number already matches.
    exec(bundle,
         QStringLiteral("UPDATE data_table SET %1 = 4.0 WHERE id = %2").arg(column).arg(real));
    exec(bundle,
         QStringLiteral("UPDATE data_table SET %1 = NULL WHERE id = %2").arg(column).arg(none));
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.calculations().rebuildAllCalculation());
    // a + a for 1.5, 2, 3 and 4 gives 3, 4, 6 and 8, whatever Sum held before.
    const QList<std::pair<qint64, QString>> expected{
        {held, "3"}, {real, "4"}, {stale, "6"}, {none, "8"}};
    for (int pass = 0; pass < 2; ++pass) { // in memory, then as read back from the file
        for (const auto& [id, result] : expected) {
            SCOPED_TRACE(id);
            EXPECT_EQ(db.records().recordDataForID(id)->value(sum), QVariant(result));
            const QString where = QStringLiteral(" FROM data_table WHERE id = %1").arg(id);
            // `typeof` checks SQLite's storage class, which comparing `toString` alone would not
            // catch: a real 4 and the text "4" read the same.
            EXPECT_EQ(queryType(bundle, "SELECT typeof(" + column + ")" + where), "text");
            EXPECT_EQ(query(bundle, "SELECT " + column + where).toString(), result);
        }
        // The reload at the end of the first pass makes the second pass read what the file holds.
        ASSERT_TRUE(db.records().loadDbData());
    }
}

TEST_F(StoreTest, aRebuildReadsEachKindOfStoredOperandAsItsText)
{
    openNew();
    const qint64 one = addField("One", FieldType::Number);
    // Pairs a field of one type with the calculation field that reads it.
    struct Operand {
        FieldType type;
        qint64 field = 0;
        qint64 calculation = 0;
    };
    QList<Operand> operands{{FieldType::Number},
                            {FieldType::SmallText},
                            {FieldType::Checkbox},
                            {FieldType::NumberPair},
                            {FieldType::Password}};
    // Each operand field is named by its type code and gets its own calculation, operand * One +
    // One. Since One holds 1 in every row, the result is the operand as read plus 1.
    for (Operand& operand : operands) {
        operand.field = addField(QString::number(fieldTypeCode(operand.type)), operand.type);
        operand.calculation =
            addField("Calc" + QString::number(fieldTypeCode(operand.type)), FieldType::Calculation,
                     CalculationToken::toStructure(
                         {CalculationToken::field(operand.field), CalculationToken::oper('*'),
                          CalculationToken::field(one), CalculationToken::oper('+'),
                          CalculationToken::field(one)}));
    }
    struct Case {
        qsizetype operand; // in `operands`
        QString stored;    // an SQL literal
        QString result;    // of operand * 1 + 1
    };
    // `stored` goes into the column verbatim as SQL. Traces: "' -2.5e1x'" reads as -25, so -25 + 1
    // = -24; "'abc'" reads as 0, giving 1; "NULL" gives no result; the Password operand gives none
    // even for '6'.
    QList<Case> cases{
        {0, "2.5", "3.5"},
        {0, "3", "4"},
        {0, "-0.0", "1"},
        {0, "0.1", "1.1"},
        {0, "9007199254740993", "9007199254740992"}, // beyond a real's digits
        {0, "1e20", "100000000000000000000"},
        {0, "9e999", "1"}, // infinity reads as 0
        {0, "'12.5 kg'", "13.5"},
        {0, "'abc'", "1"},
        {0, "NULL", ""},
        {1, "'7'", "8"},
        {1, "' -2.5e1x'", "-24"},
        {1, "''", ""},
        {1, "'inf'", "1"},
        {1, "'\u00a02'", "3"}, // a no-break space before the number is skipped as any space
        {1, "'\t4'", "5"},
        {1, "'2\u00e9'", "3"},
        {1, "'\u00e92'", "1"},
        {1, "'\u0662'", "1"}, // a digit of another script is no digit
        {1, "'+3'", "4"},
        {1, "'.5'", "1.5"},
        {1, "'1e'", "2"},
        {1, "'-'", "1"},
        {1, "4", "5"},
        {2, "1", "2"},
        {2, "0", "1"},
        {3, "NULL", ""},
        {4, "'6'", ""},
    };
    // Reals of every size, as a number field holds them.
    QRandomGenerator random(7);
    // Seed 7 makes the 200 random reals the same on every run. Their expected result stays empty,
    // and each is checked only against the evaluator.
    for (int i = 0; i < 200; ++i) {
        // Scales a value in [-0.5, 0.5) by 2 to a power in [-60, 60), since `bounded` excludes its
        // upper end.
        const double value = std::ldexp(random.generateDouble() - 0.5, random.bounded(-60, 60));
        // 17 significant digits are enough for the literal to read back as the same double.
        cases.append({0, QString::number(value, 'g', 17), {}});
    }
    QList<qint64> ids;
    // All planting updates go into one transaction, run by a single `exec` after the loop.
    QString stores = QStringLiteral("BEGIN;");
    for (const Case& c : cases) {
        // Each case gets its own record, with One set to 1.
        const qint64 id = db.records().addRecordToDb(recordFor(db, {{one, "1"}}));
        const Operand& operand = operands.at(c.operand);
        // The two-string `arg` fills %1 and %2 together; the following `arg(id)` then fills %3.
        stores +=
            QStringLiteral("UPDATE data_table SET %1 = %2 WHERE id = %3;")
                .arg(db.structure().fieldDictionaryForID(operand.field)->columnName(), c.stored)
                .arg(id);
        ids.append(id);
    }
    exec(bundle, stores + "COMMIT;");
    ASSERT_TRUE(db.records().loadDbData());
    ASSERT_TRUE(db.calculations().rebuildAllCalculation());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases.at(i);
        const Operand& operand = operands.at(c.operand);
        SCOPED_TRACE(c.stored.toStdString());
        const RecordPtr record = db.records().recordDataForID(ids.at(i));
        const QString result = record->value(operand.calculation).toString();
        // The same as from the values' texts, whatever kind each is held as.
        const QString text = record->value(operand.field).toString();
        // The rebuild must agree with the evaluator fed the loaded value's text, whatever storage
        // class the column held.
        EXPECT_EQ(result,
                  CalculationStore::calcExpression(formula("a*b+b"), {{"1", text}, {"2", "1"}}));
        // Only the hand-written cases, which come before the 200 random ones, carry a fixed
        // expected result.
        if (i < cases.size() - 200) {
            EXPECT_EQ(result, c.result);
        }
    }
}

// An import reads its cells from their bytes; what it reads and stores must be what the readers
// of the cells' texts give, whatever the cell holds.
#include "CsvImport.h"
#include "CsvValueReader.h"
#include "CustomNumberFormatter.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Cells as files hold them, with what is odd about them.
QList<QByteArray> oddCells()
{
    // Two string literals with no comma between them join into a single cell, as with the no-break
    // bytes before "42" and the bytes before "1".
    QList<QByteArray> cells{"",
                            " ",
                            "  \t ",
                            "0",
                            "-0",
                            "+0",
                            "00",
                            "007",
                            "0.0",
                            "-0.0",
                            ".5",
                            "5.",
                            "-.5",
                            "+5",
                            "--5",
                            "+-5",
                            "1 000",
                            " 42 ",
                            "42 ",
                            " 42",
                            "4\t2",
                            "1,5",
                            "1.5",
                            "1,000",
                            "1.000",
                            "1.000,5",
                            "1,000.5",
                            "1e3",
                            "1E-3",
                            "2,5E2",
                            "1e999",
                            "-1e999",
                            "1e",
                            "e3",
                            "nan",
                            "inf",
                            "0x10",
                            "12345678901234567890123",
                            "123456789012345678901234567890",
                            "0.1000000000000000055511151231257827",
                            "3773.16",
                            "-2334.67",
                            "9.8",
                            "59.1",
                            "abc",
                            "Yes",
                            "no",
                            "TRUE",
                            "on",
                            "1",
                            "2",
                            "-1",
                            "27/9/1962",
                            "27/09/1962",
                            "7/9/62",
                            "1/1/0001",
                            "31/2/2000",
                            "29/2/2000",
                            "29/2/1900",
                            "0/1/2000",
                            "1/13/2000",
                            "32/1/2000",
                            "1962-09-27",
                            "1962-9-7",
                            "62-09-27",
                            "1962-09-27T09:07",
                            "1962/09/27",
                            "27.9.1962",
                            "27 September 1962",
                            "27 Sep 1962",
                            "27/9/1962 9:07",
                            "1962-09-27 09:07:30",
                            "1962-09-27 9:7",
                            "1962-09-27  9:07",
                            "1962-09-27 9:07 PM",
                            "1962-09-27 24:00",
                            "1962-02-30 9:07",
                            "1962-09-27 T9:07",
                            "1962-09-27T",
                            "T09:07",
                            "1962-09-27 9:07T",
                            "27 September 1962 9:07",
                            " 27/9/1962",
                            "27/9/1962 ",
                            "27//1962",
                            "/9/1962",
                            "27/9/",
                            "27/9/19620",
                            "9:07",
                            "09:07",
                            "9:07:30",
                            "09:07:05",
                            "9:7",
                            "009:07",
                            "24:00",
                            "23:59",
                            "23:60",
                            "0:00",
                            "12:00:60",
                            "9:07 PM",
                            "9:07PM",
                            "12:30 AM",
                            " 9:07",
                            "9:07 ",
                            "9.07",
                            "9:07:",
                            ":07",
                            "9::07",
                            "1:2:3:4",
                            "\"quoted\"",
                            "a,b",
                            "line\nbreak",
                            "crlf\r\n",
                            "caf\xc3\xa9",
                            "\xc2\xa0"
                            "42",
                            "42\xc2\xa0",
                            "\xe2\x80\xaf"
                            "1",
                            "\xd9\xa3",
                            "\xef\xbc\x93",
                            "\xe2\x80\xa8"};
    // A run of 2000 digits, far more than any integer or double can hold exactly.
    cells.append(QByteArray(2000, '7'));
    // A cell of 1025 letters.
    cells.append(QByteArray(1025, 'x'));
    // A decimal with 400 fraction digits, far past the precision of a double.
    cells.append("1." + QByteArray(400, '5'));
    return cells;
}

// Empty bytes become a null QString, not an empty one. Any other bytes are decoded as UTF-8, the
// same text the byte reader is compared against.
QString textOf(const QByteArray& utf8)
{
    return utf8.isEmpty() ? QString() : QString::fromUtf8(utf8);
}

// Two absent numbers match, and one absent with one present do not. Present numbers are compared
// bit for bit, so -0.0 differs from 0.0.
bool sameNumber(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

// The locale, and whether numbers are read as the program's number formatter reads them.
using Reading = std::tuple<const char*, bool>;

class CsvCellReadingTest : public ::testing::TestWithParam<Reading> {
protected:
    void SetUp() override
    {
        // The default locale is set before the formatter below is built, so the formatter's
        // QLocale() picks up this parameter's locale rather than the previous one.
        QLocale::setDefault(QLocale(QString::fromLatin1(std::get<0>(GetParam()))));
        // When the second parameter is true, numbers are read through a lambda that holds its own
        // copy of a formatter for this locale. When it is false, no reader is set here.
        if (std::get<1>(GetParam())) {
            const CustomNumberFormatter formatter{QLocale()};
            CsvImport::setNumberReader(
                [formatter](const QString& text) { return formatter.numberFromString(text); });
        }
    }
    void TearDown() override
    {
        // Passes an empty function and puts the C locale back, so a later parameter or test does
        // not run under this one's locale.
        CsvImport::setNumberReader({});
        QLocale::setDefault(QLocale::c());
    }
};

} // namespace

// Each cell is read from its bytes by one CellReader and from its text by the static readers. The
// two must agree for numbers, dates, times, date-times and each type's reads() test.
TEST_P(CsvCellReadingTest, cellsReadFromTheirBytesReadAsTheirTexts)
{
    CsvValueReader::CellReader reader;
    for (const QByteArray& cell : oddCells()) {
        const QString text = textOf(cell);
        // Only the first 40 bytes label a failure, so the 2000-byte cells keep messages short.
        SCOPED_TRACE(cell.left(40).toStdString());
        EXPECT_TRUE(sameNumber(reader.number(cell), CsvValueReader::number(text)));
        EXPECT_EQ(reader.date(cell), CsvValueReader::date(text));
        EXPECT_EQ(reader.time(cell), CsvValueReader::time(text));
        EXPECT_EQ(reader.dateTime(cell), CsvValueReader::dateTime(text));
        // The int of the type is printed so a failure names which type disagreed.
        for (const FieldType type : {FieldType::Number, FieldType::Date, FieldType::Time,
                                     FieldType::DateTime, FieldType::SmallText})
            EXPECT_EQ(reader.reads(type, cell), CsvValueReader::reads(type, text)) << int(type);
    }
}

// For each cell, a value stored straight from the bytes is checked against storedValue() given the
// cell's text, once per column type.
TEST_P(CsvCellReadingTest, cellsAreStoredAsTheirTextsWouldBe)
{
    const QList<FieldType> types{FieldType::Number,   FieldType::Date,     FieldType::Time,
                                 FieldType::DateTime, FieldType::Checkbox, FieldType::Password,
                                 FieldType::Email};
    // One stored column for each type, with the column index passed along with its type.
    CsvImport::StoredCells stored(types.size());
    // A single LocalTimes is shared by every storedValue() call across all cells.
    CsvImport::LocalTimes times;
    for (const QByteArray& cell : oddCells()) {
        SCOPED_TRACE(cell.left(40).toStdString());
        const QString text = textOf(cell);
        for (qsizetype column = 0; column < types.size(); ++column) {
            const FieldType type = types.at(column);
            const QVariant value = stored.value(type, column, cell);
            const QVariant expected = CsvImport::storedValue(type, text, &times);
            if (type == FieldType::Number) {
                // The real the store makes of the number's text, zero without its sign.
                const std::optional<double> number = CsvImport::readNumber(text);
                // A number the text cannot be read as must be stored as an empty QString, not a
                // null QVariant. Its other checks are then skipped.
                if (!number) {
                    EXPECT_EQ(value, QVariant(QString()));
                    continue;
                }
                ASSERT_EQ(value.typeId(), QMetaType::Double);
                // The stored double must print as the text the full path stores.
                EXPECT_EQ(CsvImport::numberText(value.toDouble()), expected.toString());
                // The sign of zero is dropped. "-0" reads as -0.0, yet the store must hold +0.0,
                // which the bit-for-bit compare tells apart.
                EXPECT_TRUE(sameNumber(value.toDouble(), *number == 0 ? 0.0 : *number));
            } else if (value.typeId() == QMetaType::QByteArray) {
                // Bytes the store binds as text: a date and time's pair as it joins them.
                const QVariantList pair = expected.toList();
                // The full path gives a QVariantList only for DateTime and a QString for the other
                // types.
                EXPECT_EQ(expected.typeId(), type == FieldType::DateTime ? QMetaType::QVariantList
                                                                         : QMetaType::QString);
                // For a date-time, the bytes must be the list's two entries joined by a comma. A
                // list {A, B} gives "A,B".
                EXPECT_EQ(QString::fromUtf8(value.toByteArray()), type == FieldType::DateTime
                                                                      ? pair.value(0).toString() +
                                                                            QLatin1Char(',') +
                                                                            pair.value(1).toString()
                                                                      : expected.toString());
            } else {
                // Every other stored value must equal the full path's QVariant exactly, type
                // included.
                EXPECT_EQ(value, expected) << int(type);
            }
        }
    }
}

// Five locales, each with and without the formatter's number reader, make ten runs of both tests.
INSTANTIATE_TEST_SUITE_P(Locales, CsvCellReadingTest,
                         ::testing::Combine(::testing::Values("en_US", "de_DE", "fr_CH", "ar_EG",
                                                              "C"),
                                            ::testing::Bool()));

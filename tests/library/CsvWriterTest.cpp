// The CSV files the program writes, byte for byte.
#include "CsvWriter.h"

#include "FieldType.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Builds a field definition for the writer. Its index is set equal to its id.
FieldDefinition field(qint64 id, const QString& name, FieldType type,
                      const QVariant& structure = {})
{
    FieldDefinition f;
    f.id = id;
    f.name = name;
    f.type = type;
    f.structure = structure;
    f.index = id;
    return f;
}

// Builds a record from id and value pairs. An id not listed stays unset, which the tests use for
// missing values.
RecordPtr record(const QList<std::pair<qint64, QVariant>>& values)
{
    auto r = std::make_shared<RecordDict>();
    for (const auto& [id, value] : values)
        r->setValue(id, value);
    return r;
}

class CsvWriterTest : public ::testing::Test {
protected:
    // Runs before each test, so every test writes dates in UTC and with English month names.
    void SetUp() override
    {
        // Dates are written in the user's locale and time zone: pin both.
        qputenv("TZ", "UTC");
        // tzset() makes the C library re-read TZ after it was changed in the environment; without
        // it, the old zone could still be used.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Every test writes to the same out.csv in its own temporary folder.
        path_ = QDir(dir_.path()).filePath(QStringLiteral("out.csv"));
    }

    // Writes the records and returns the file's bytes. When result is given, the caller checks the
    // outcome itself; otherwise Written is expected. After any other outcome, the bytes already on
    // disk are returned, or "(none)" when there is no file, so tests can check that an earlier
    // file is left unchanged.
    QByteArray write(const FieldStructure& structure, const RecordList& records, bool labels,
                     CsvEncoding encoding = CsvEncoding::Utf8, bool passwords = true,
                     int* result = nullptr, const CsvWriter::EncodingQuestion& ask = {})
    {
        const int r =
            CsvWriter::createCSVToFile(path_, structure, labels, passwords, records, encoding, ask);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, CsvWriter::Written);
        QFile file(path_);
        if (r == CsvWriter::Written)
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        else if (!file.open(QIODevice::ReadOnly))
            return QByteArray("(none)");
        return file.readAll();
    }

    QTemporaryDir dir_;
    QString path_;
};

struct QuotingCase {
    const char* text;
    const char* asValue;
    const char* asLabel;
};

class CsvQuotingTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(CsvQuotingTest, valuesAndLabelsAreQuotedByTheirRules)
{
    const QuotingCase& c = GetParam();
    EXPECT_EQ(CsvWriter::quotedValue(QString::fromUtf8(c.text)), QString::fromUtf8(c.asValue));
    EXPECT_EQ(CsvWriter::quotedLabel(QString::fromUtf8(c.text)), QString::fromUtf8(c.asLabel));
}

// A value is quoted for a comma, a line feed, a carriage return, U+2028 or a quote. A label is
// quoted only for a comma, a line feed or a quote. A semicolon quotes neither, because the writer
// separates with commas.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvQuotingTest,
    ::testing::Values(QuotingCase{"plain", "plain", "plain"}, QuotingCase{"", "", ""},
                      QuotingCase{"a,b", "\"a,b\"", "\"a,b\""},
                      QuotingCase{"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
                      // A carriage return alone quotes a value but not a label.
                      QuotingCase{"cr\rhere", "\"cr\rhere\"", "cr\rhere"},
                      QuotingCase{"ls\u2028x", "\"ls\u2028x\"", "ls\u2028x"},
                      // Nine characters with two quotes become thirteen.
                      QuotingCase{"ab\"cd\"efg", "\"ab\"\"cd\"\"efg\"", "\"ab\"\"cd\"\"efg\""},
                      QuotingCase{"semi;colon", "semi;colon", "semi;colon"}));

// The Image field gets no header and no cell, and its value 12345 is not written. The comma in the
// note causes the note to be quoted.
TEST_F(CsvWriterTest, picturesHaveNoColumnAndACommaValueIsQuoted)
{
    const FieldStructure structure{field(1, "Name", FieldType::Main),
                                   field(2, "Photo", FieldType::Image),
                                   field(3, "Note", FieldType::LargeText)};
    const QByteArray bytes =
        write(structure, {record({{1, "Ann"}, {2, 12345}, {3, "tall, dark"}})}, true);
    EXPECT_EQ(bytes, QByteArray("Name,Note\nAnn,\"tall, dark\"\n"));
}

TEST_F(CsvWriterTest, everyTypeIsWrittenAsItsText)
{
    const FieldStructure structure{
        field(1, "Name", FieldType::Main),
        field(2, "Born", FieldType::Date),
        field(3, "At", FieldType::Time),
        field(4, "When", FieldType::DateTime),
        field(5, "Colour", FieldType::Choose, QVariantList{"Red", "Blue"}),
        field(6, "Done", FieldType::Checkbox, QVariantMap{{"Caption", "Finished"}}),
        field(7, "Secret", FieldType::Password),
        field(8, "Sep", FieldType::Separator),
        field(9, "Count", FieldType::Number),
        field(10, "Fixed", FieldType::FixedSeparator),
    };
    // Worked: Born "86400" is one day of seconds after the epoch in UTC, so 2 January 1970. At
    // "47100" is 13 × 3600 + 5 × 60 seconds, so 13:05. Colour 1 picks "Blue" from the zero-based
    // list, and Done "1" writes Yes, not the caption.
    const RecordList records{
        record({{1, "A"},
                {2, "86400"},
                {3, "47100"},
                {4, QVariantList{"0", "47100"}},
                {5, 1},
                {6, "1"},
                {7, QVariantMap{{"t", "pw"}, {"s", false}}},
                {9, "3.5"}}),
        // Unset dates, no choice, an unticked box; a time without a date has a leading space.
        record({{1, "B"},
                {2, ""},
                {3, ""},
                {4, QVariantList{"", "47100"}},
                {5, -1},
                {6, "0"},
                {7, QVariantMap{{"t", ""}, {"s", false}}},
                {9, ""}}),
        // A choice past the item list and missing values give empty columns.
        record({{1, "C"}, {5, 7}}),
    };
    // Separator and FixedSeparator get no column in the header or in the rows, so eight columns
    // remain of ten fields. The password shows as "pw" because passwords are included by default.
    EXPECT_EQ(write(structure, records, true),
              QByteArray("Name,Born,At,When,Colour,Done,Secret,Count\n"
                         "A,2 January 1970,13:05,1 January 1970 13:05,Blue,Yes,pw,3.5\n"
                         "B,,, 13:05,,No,,\n"
                         "C,,,,,,,\n"));
}

TEST_F(CsvWriterTest, excludedPasswordsKeepAnEmptyColumn)
{
    const FieldStructure structure{field(1, "Name", FieldType::Main),
                                   field(2, "Secret", FieldType::Password),
                                   field(3, "Note", FieldType::SmallText)};
    // Labels off and passwords off: there is no header line, and the Secret column is kept but
    // left empty between the other two.
    const QByteArray bytes =
        write(structure, {record({{1, "A"}, {2, QVariantMap{{"t", "pw"}}}, {3, "n"}})}, false,
              CsvEncoding::Utf8, false);
    EXPECT_EQ(bytes, QByteArray("A,,n\n"));
}

TEST_F(CsvWriterTest, utf16StartsWithItsMarkAndWritesTwoBytesPerSeparator)
{
    const FieldStructure structure{field(1, "N", FieldType::Main),
                                   field(2, "M", FieldType::SmallText)};
    const QByteArray bytes =
        write(structure, {record({{1, "a"}, {2, "\xc3\xa9"}})}, false, CsvEncoding::Utf16LE);
    // FF FE is the little-endian mark, then two bytes for each character: "é" becomes E9 00 and
    // each separator and line break takes two bytes.
    EXPECT_EQ(bytes, QByteArray("\xFF\xFE"
                                "a\0,\0\xE9\0\n\0",
                                10));
}

struct EmptyCase {
    bool labels;
    CsvEncoding encoding;
    // bytes and size are passed together to the QByteArray constructor, so the expected file may
    // be empty or hold non-text bytes.
    const char* bytes;
    int size;
};

class CsvWriterEmptyTest : public CsvWriterTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(CsvWriterEmptyTest, withoutRecordsOnlyTheHeaderIsWritten)
{
    const EmptyCase& c = GetParam();
    const FieldStructure structure{field(1, "Name", FieldType::Main),
                                   field(2, "Age", FieldType::Number)};
    EXPECT_EQ(write(structure, {}, c.labels, c.encoding), QByteArray(c.bytes, c.size));
}

// Without labels and records a UTF-8 file is empty, but a UTF-16 file still holds its two-byte
// mark. ASCII writes the same header bytes as UTF-8.
INSTANTIATE_TEST_SUITE_P(Table, CsvWriterEmptyTest,
                         ::testing::Values(EmptyCase{true, CsvEncoding::Utf8, "Name,Age\n", 9},
                                           EmptyCase{false, CsvEncoding::Utf8, "", 0},
                                           EmptyCase{false, CsvEncoding::Utf16LE, "\xFF\xFE", 2},
                                           EmptyCase{true, CsvEncoding::Ascii, "Name,Age\n", 9}));

TEST_F(CsvWriterTest, anEmptyStructureStillEndsTheHeaderLine)
{
    // With labels on and no fields, the header is an empty line: a single line feed.
    EXPECT_EQ(write({}, {}, true), QByteArray("\n"));
}

TEST_F(CsvWriterTest, macRomanAndLatin1UseTheirOwnBytes)
{
    const FieldStructure structure{field(1, "N", FieldType::Main)};
    const RecordList records{record({{1, QString::fromUtf8("\xc3\xa9\xe2\x80\xa0")}})}; // é†
    // In Mac Roman, "é" and "†" each have a single-byte form, so the record is two bytes and a
    // line feed.
    EXPECT_EQ(write(structure, records, false, CsvEncoding::MacRoman), QByteArray("\x8E\xA0\n"));
    int result = -1;
    int asked = 0;
    // The question callback answers Cancel. It is asked once, and the export stops with
    // StoppedAtEncoding.
    write(structure, records, false, CsvEncoding::Latin1, true, &result, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(result, CsvWriter::StoppedAtEncoding) << "a dagger has no Latin-1 form";
    EXPECT_EQ(asked, 1);
}

struct QuestionCase {
    const char* name;
    bool goOn; // the answer: Continue Anyway
    int result;
    const char* bytes;
};

class CsvEncodingQuestionTest : public CsvWriterTest,
                                public ::testing::WithParamInterface<QuestionCase> {};

// Cancel leaves no file; Continue Anyway replaces and asks no more for the file.
TEST_P(CsvEncodingQuestionTest, theQuestionIsAskedOncePerFile)
{
    const FieldStructure structure{field(1, "N", FieldType::Main)};
    // "ok" fits ASCII, while "café" and the emoji do not; there are two records that fail, but one
    // question.
    const RecordList records{record({{1, "ok"}}), record({{1, QString::fromUtf8("caf\xc3\xa9")}}),
                             record({{1, QString::fromUtf8("\xf0\x9f\x98\x80!")}})};
    int result = -1;
    int asked = 0;
    const QByteArray bytes = write(structure, records, true, CsvEncoding::Ascii, true, &result,
                                   [&] { return ++asked, GetParam().goOn; });
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bytes, QByteArray(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsvEncodingQuestionTest,
    ::testing::Values(QuestionCase{"cancel", false, CsvWriter::StoppedAtEncoding, "(none)"},
                      QuestionCase{"continueAnyway", true, CsvWriter::Written,
                                   "N\nok\ncaf?\n?!\n"}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

TEST_F(CsvWriterTest, aCancelledExportLeavesTheEarlierFileAsItWas)
{
    {
        QFile earlier(path_);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    const FieldStructure structure{field(1, "N", FieldType::Main)};
    int result = -1;
    const QByteArray bytes = write(structure, {record({{1, QString::fromUtf8("caf\xc3\xa9")}})},
                                   true, CsvEncoding::Ascii, true, &result, [] { return false; });
    EXPECT_EQ(result, CsvWriter::StoppedAtEncoding);
    EXPECT_EQ(bytes, QByteArray("earlier\n"));
    // Only out.csv remains in the folder, so a stopped export leaves no other file behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"out.csv"});
}

struct NumberCase {
    const char* stored;
    const char* written;
};

class CsvNumberTest : public CsvWriterTest, public ::testing::WithParamInterface<NumberCase> {};

// A number reads the same before and after the database is opened again, when the store gives
// its reals back as "5.0".
TEST_P(CsvNumberTest, numbersAreWrittenAsTheirShortestDecimalText)
{
    const FieldStructure structure{field(1, "N", FieldType::Main),
                                   field(2, "Count", FieldType::Number),
                                   field(3, "Sum", FieldType::Calculation)};
    const QString stored = QString::fromUtf8(GetParam().stored);
    const QByteArray bytes =
        write(structure, {record({{1, "a"}, {2, stored}, {3, stored}})}, false);
    const QByteArray written(GetParam().written);
    EXPECT_EQ(bytes, "a," + written + "," + written + "\n");
}

// Trailing zeros and a bare ".0" are dropped, so "5.0" and "5" both write "5". Empty text and text
// that is not a number are written unchanged.
INSTANTIATE_TEST_SUITE_P(Table, CsvNumberTest,
                         ::testing::Values(NumberCase{"5.0", "5"}, NumberCase{"5", "5"},
                                           NumberCase{"2.50", "2.5"}, NumberCase{"-0.25", "-0.25"},
                                           NumberCase{"149997.0", "149997"},
                                           NumberCase{"0.1", "0.1"}, NumberCase{"", ""},
                                           NumberCase{"n/a", "n/a"}));

// A long file tells how far it is; a stop leaves the earlier file as it was.
TEST_F(CsvWriterTest, theWritingReportsItsProgressAndAStopLeavesTheEarlierFile)
{
    const FieldStructure structure{field(1, "N", FieldType::Main)};
    RecordList records;
    for (int i = 0; i < 1200; ++i)
        records.append(record({{1, QString::number(i)}}));
    QList<std::pair<qsizetype, qsizetype>> reports;
    EXPECT_EQ(CsvWriter::createCSVToFile(path_, structure, false, true, records, CsvEncoding::Utf8,
                                         {},
                                         [&reports](qsizetype done, qsizetype total) {
                                             reports.append({done, total});
                                             return true;
                                         }),
              CsvWriter::Written);
    // With 1200 records, progress is reported at 0 and after each 512 records: 0, 512 and 1024.
    // There is no report at 1200.
    EXPECT_EQ(reports,
              (QList<std::pair<qsizetype, qsizetype>>{{0, 1200}, {512, 1200}, {1024, 1200}}));
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();

    // The callback answers false at the report for 512, so the export stops. The file keeps the
    // bytes of the first export, which had no header.
    EXPECT_EQ(CsvWriter::createCSVToFile(path_, structure, true, true, records, CsvEncoding::Utf8,
                                         {}, [](qsizetype done, qsizetype) { return done < 512; }),
              CsvWriter::Stopped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"out.csv"});
}

TEST_F(CsvWriterTest, aFileThatCannotBeOpenedIsReported)
{
    const int result =
        CsvWriter::createCSVToFile(QDir(dir_.path()).filePath(QStringLiteral("no/such/folder.csv")),
                                   {}, true, true, {}, CsvEncoding::Utf8, {});
    EXPECT_EQ(result, CsvWriter::CannotOpen);
}

} // namespace

// Many records of every type, with the shapes values take in stored databases, give the file
// kept beside the tests, byte for byte: the writer may get faster, never different.
TEST_F(CsvWriterTest, aFixedDatabaseIsWrittenAsTheKeptFile)
{
    const FieldStructure structure{
        field(1, "Name", FieldType::Main),
        field(2, "City", FieldType::SmallText),
        field(3, "Notes", FieldType::LargeText),
        field(4, "Price", FieldType::Number),
        field(5, "Total", FieldType::Calculation),
        field(6, "Bought", FieldType::Date),
        field(7, "At", FieldType::Time),
        field(8, "Updated", FieldType::DateTime),
        field(9, "Kind", FieldType::Choose, QVariantList{"Books", "Music, old", "Films"}),
        field(10, "Done", FieldType::Checkbox, QVariantMap{{"Caption", "Yes"}}),
        field(11, "E-mail", FieldType::Email),
        field(12, "Secret", FieldType::Password),
        field(13, "Photo", FieldType::Image),
        field(14, "More", FieldType::Separator),
        field(15, "Weight", FieldType::Number),
    };
    // Number texts with trailing zeros, exponents, leading zeros, negative zero, a leading space,
    // values with no exact binary form and text that is not a number.
    const QStringList numbers{"5.0",
                              "12.50",
                              "3",
                              "-0.25",
                              "1e3",
                              "0.1",
                              "",
                              "n/a",
                              "007",
                              "-0",
                              "0.0",
                              " 7",
                              "2.675",
                              "149997.0",
                              "9999999999999999",
                              "0.30000000000000004",
                              "123456.789"};
    const QStringList texts{"plain", "with, comma", "with \"quote\"", "two\nlines",
                            "",      "é ü ß",       "tab\there"};
    // A linear congruential generator written out here, so the records depend only on the seed.
    // The kept file depends on this exact sequence: any change to the seed, constants, bounds or
    // the order of next() calls changes the expected bytes. next() drops the low 8 bits, whose
    // values repeat with short periods in such generators.
    quint32 seed = 20261215;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    RecordList records;
    for (int i = 0; i < 400; ++i) {
        // Whole hours up to 400000, shifted back by 365 days, so some dates fall before 1970: a
        // draw of 0 gives -31536000.
        const QString day = QString::number(qint64(next(400000)) * 3600 - 86400 * 365);
        // Seconds within one day, 0 to 86399.
        const QString minute = QString::number(next(86400));
        records.append(record({
            {1, QStringLiteral("Item %1").arg(i)},
            {2, texts.at(next(texts.size()))},
            {3, texts.at(next(texts.size())) + texts.at(next(texts.size()))},
            {4, numbers.at(next(numbers.size()))},
            {5, numbers.at(next(numbers.size()))},
            {6, next(5) ? day : QString()},
            {7, next(5) ? minute : QString()},
            {8, QVariantList{next(4) ? day : QString(), next(3) ? minute : QString()}},
            {9, qint64(next(5)) - 1},
            {10, QString::number(next(2))},
            {11, QStringLiteral("person%1@example.org").arg(next(1000))},
            {12, QVariantMap{{"t", QStringLiteral("pw%1").arg(next(100))}, {"s", false}}},
            {13, 12345},
            {15, QString::number(double(next(10000)) / 10.0)},
        }));
    }
    const QByteArray bytes = write(structure, records, true);
    // The folder comes from the CARDEXO_LIBRARY_FIXTURES macro, joined to the file name by
    // string-literal concatenation.
    QFile kept(QStringLiteral(CARDEXO_LIBRARY_FIXTURES "/written.csv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes, kept.readAll());
}

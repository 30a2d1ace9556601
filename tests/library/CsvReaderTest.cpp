// Reading CSV files: encodings, records, cells and the proposed columns.
#include "CsvReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

class CsvReaderFileTest : public ::testing::Test {
protected:
    // Writes the given bytes to the same in.csv in the test's temporary folder, truncating what an
    // earlier call left, and returns its path. The local QFile is destroyed after the return value
    // is built but before the caller continues, so the bytes are flushed and the file closed
    // before the reader opens it.
    QString file(const QByteArray& bytes)
    {
        const QString path = QDir(dir_.path()).filePath(QStringLiteral("in.csv"));
        QFile f(path);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir_;
    CsvReader reader_;
};

// One decoding case. An empty encoding lets the reader choose; firstCell and used are looked at
// only when the expected result is Read.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    std::optional<CsvEncoding> encoding;
    CsvReader::Result result;
    const char* firstCell; // UTF-8; checked when read
    CsvEncoding used;
};

// Takes the fixture's file() and reader through CsvReaderFileTest and the table row through
// WithParamInterface.
class CsvDecodeTest : public CsvReaderFileTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(CsvDecodeTest, theEncodingIsChosenAndEveryCharacterDecodedExactly)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(reader_.importCSVFile(file(c.bytes), c.encoding), c.result);
    // For the refused cases only the result is compared, so their firstCell and used fields are
    // not checked.
    if (c.result == CsvReader::Read) {
        ASSERT_FALSE(reader_.data().isEmpty());
        EXPECT_EQ(reader_.data().first().first(), QString::fromUtf8(c.firstCell));
        EXPECT_EQ(reader_.encodingUsed(), c.used);
    }
}

// An empty optional: no encoding is forced and the reader detects one, from a byte-order mark or
// else as UTF-8, by the table below.
const std::optional<CsvEncoding> kAuto;

// Byte arrays holding zero bytes are built with an explicit length, since the char-pointer
// constructor would stop at the first zero. For example, utf16OddLength has five bytes: a two-byte
// mark and three more, which leave half a code unit and so give Undecodable. UTF-16 without a mark
// is read only when asked for, and an empty file gives NoData rather than an empty Read.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvDecodeTest,
    ::testing::Values(DecodeCase{"utf8WithoutMark", "caf\xc3\xa9,b\n", kAuto, CsvReader::Read,
                                 "caf\xc3\xa9", CsvEncoding::Utf8},
                      DecodeCase{"utf8MarkDropped", "\xEF\xBB\xBFid,b\n", kAuto, CsvReader::Read,
                                 "id", CsvEncoding::Utf8},
                      DecodeCase{"utf8FourBytes", "\xf0\x9f\x98\x80,x\n", kAuto, CsvReader::Read,
                                 "\xf0\x9f\x98\x80", CsvEncoding::Utf8},
                      DecodeCase{"utf16LittleMark",
                                 QByteArray("\xFF\xFE"
                                            "a\0,\0b\0\n\0",
                                            10),
                                 kAuto, CsvReader::Read, "a", CsvEncoding::Utf16LE},
                      DecodeCase{"utf16BigMark", QByteArray("\xFE\xFF\0a\0,\0b\0\n", 10), kAuto,
                                 CsvReader::Read, "a", CsvEncoding::Utf16BE},
                      DecodeCase{"utf16SurrogatePair", QByteArray("\xFF\xFE\x3D\xD8\x00\xDE,\0", 8),
                                 kAuto, CsvReader::Read, "\xf0\x9f\x98\x80", CsvEncoding::Utf16LE},
                      DecodeCase{"utf16WithoutMarkWhenAsked", QByteArray("x\0y\0", 4),
                                 CsvEncoding::Utf16LE, CsvReader::Read, "xy", CsvEncoding::Utf16LE},
                      DecodeCase{"utf16LoneSurrogate",
                                 QByteArray("\xFF\xFE\x3D\xD8"
                                            "a\0",
                                            6),
                                 kAuto, CsvReader::Undecodable, "", CsvEncoding::Utf16LE},
                      DecodeCase{"utf16OddLength",
                                 QByteArray("\xFF\xFE"
                                            "a\0b",
                                            5),
                                 kAuto, CsvReader::Undecodable, "", CsvEncoding::Utf16LE},
                      DecodeCase{"utf8InvalidByte", "ab\xFF\n", kAuto, CsvReader::Undecodable, "",
                                 CsvEncoding::Utf8},
                      DecodeCase{"utf8StrayContinuation", "a\x80\n", kAuto, CsvReader::Undecodable,
                                 "", CsvEncoding::Utf8},
                      DecodeCase{"utf8CutShort", "a\xe2\x82", kAuto, CsvReader::Undecodable, "",
                                 CsvEncoding::Utf8},
                      DecodeCase{"macRoman", "\x8E\xA0\n", CsvEncoding::MacRoman, CsvReader::Read,
                                 "\xc3\xa9\xe2\x80\xa0", CsvEncoding::MacRoman},
                      DecodeCase{"latin1", "\xE9\n", CsvEncoding::Latin1, CsvReader::Read,
                                 "\xc3\xa9", CsvEncoding::Latin1},
                      DecodeCase{"asciiRefusesHighBytes", "\xE9\n", CsvEncoding::Ascii,
                                 CsvReader::Undecodable, "", CsvEncoding::Ascii},
                      DecodeCase{"emptyFile", "", kAuto, CsvReader::NoData, "", CsvEncoding::Utf8}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// A path that does not exist is reported as Unreadable, not as NoData.
TEST_F(CsvReaderFileTest, aMissingFileCannotBeRead)
{
    EXPECT_EQ(
        reader_.importCSVFile(QDir(dir_.path()).filePath(QStringLiteral("none.csv")), std::nullopt),
        CsvReader::Unreadable);
}

// Each expected record keeps its own line break, so the records joined back together give the
// text, with a break added at the end where there was none.
struct SplitCase {
    const char* name;
    const char* text;
    QStringList records;
};

class CsvSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplitTest, recordsEndAtLineBreaksOutsideQuotes)
{
    EXPECT_EQ(CsvReader::splitRecords(QString::fromUtf8(GetParam().text)), GetParam().records);
}

// Worked from noFinalBreak: "a\nb" gives "a\n" and "b\n", so a last record is closed with a line
// feed. endInsideQuotes shows that an unclosed quote runs to the end of the text, which becomes
// one record.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvSplitTest,
    ::testing::Values(SplitCase{"lineFeeds", "a\nb\n", {"a\n", "b\n"}},
                      SplitCase{"quotedNewline", "\"x\ny\",z\nb\n", {"\"x\ny\",z\n", "b\n"}},
                      SplitCase{"crlfIsOneBreak", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
                      // One blank line goes with the break before it; two give one empty record.
                      SplitCase{"oneBlankLineSwallowed", "a\n\nb\n", {"a\n\n", "b\n"}},
                      SplitCase{"twoBlankLines", "a\n\n\nb\n", {"a\n\n", "\n", "b\n"}},
                      SplitCase{"crlfBlankLine", "a\r\n\r\nb\r\n", {"a\r\n", "\r\n", "b\r\n"}},
                      SplitCase{"noFinalBreak", "a\nb", {"a\n", "b\n"}},
                      SplitCase{"endInsideQuotes", "a\n\"open\nend", {"a\n", "\"open\nend\n"}},
                      // A doubled quote toggles twice and leaves the state as it was.
                      SplitCase{"doubledQuote", "\"a\"\"b\"\nc\n", {"\"a\"\"b\"\n", "c\n"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// separator is an int tag such as CsvReader::Comma. Each row of rows is one record's cells.
struct ParseCase {
    const char* name;
    const char* text;
    int separator;
    QList<QStringList> rows;
};

class CsvParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CsvParseTest, cellsAreSplitBySeparatorAndQuotes)
{
    EXPECT_EQ(CsvReader::parseCSVString(QString::fromUtf8(GetParam().text), GetParam().separator),
              GetParam().rows);
}

// Quotes may open and close anywhere in a cell and are dropped, as quotesAnywhere shows with
// "ab\"c,d\"e" read as the single cell "abc,de". A tag with no separator character, such as 7,
// gives no rows at all.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvParseTest,
    ::testing::Values(
        ParseCase{"plain", "a,b,c\n", CsvReader::Comma, {{"a", "b", "c"}}},
        ParseCase{"quotedSeparator", "a,\"b,c\",d\n", CsvReader::Comma, {{"a", "b,c", "d"}}},
        ParseCase{
            "doubledQuote", "\"he said \"\"hi\"\"\"\n", CsvReader::Comma, {{"he said \"hi\""}}},
        ParseCase{"quotesAnywhere", "ab\"c,d\"e\n", CsvReader::Comma, {{"abc,de"}}},
        ParseCase{"quotedNewline", "\"x\ny\",z\n", CsvReader::Comma, {{"x\ny", "z"}}},
        ParseCase{"trailingEmptyCell", "a,\n", CsvReader::Comma, {{"a", ""}}},
        ParseCase{"tab", "a\tb;c\n", CsvReader::Tab, {{"a", "b;c"}}},
        ParseCase{"semicolon", "a;b,c\n", CsvReader::Semicolon, {{"a", "b,c"}}},
        ParseCase{"noCharacterForTheTag", "a,b\n", 7, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// In the first record the comma sits inside quotes, so the first separator outside quotes is the
// semicolon. The commas inside the cells are then kept as text.
TEST_F(CsvReaderFileTest, theFirstSeparatorOfTheFirstRecordIsChosenOnce)
{
    const QString path = file("\"x,y\";a,b\nc;d\n");
    ASSERT_EQ(reader_.importCSVFile(path, std::nullopt), CsvReader::Read);
    EXPECT_EQ(reader_.separator(), CsvReader::Semicolon);
    EXPECT_EQ(reader_.data().first(), (QStringList{"x,y", "a,b"}));
    // Another read of the same file keeps the user's choice.
    reader_.setSeparator(CsvReader::Comma);
    // The second import forces Latin-1, and the separator set just before it is kept. The random
    // test below calls forgetSeparator() to bring the automatic choice back.
    ASSERT_EQ(reader_.importCSVFile(path, CsvEncoding::Latin1), CsvReader::Read);
    EXPECT_EQ(reader_.separator(), CsvReader::Comma);
}

TEST_F(CsvReaderFileTest, laterRowsAddColumnsAndTurnLongCellsIntoLargeText)
{
    // 1025 characters long. The cell falls in column 0, which stays the main column.
    const QString longCell(1025, QLatin1Char('x'));
    const QByteArray text = "a,b,c\n" + longCell.toLatin1() + ",2,3,4,5\nq,\"two\nlines\"\n";
    ASSERT_EQ(reader_.importCSVFile(file(text), std::nullopt), CsvReader::Read);
    // Column 1 is made large text by the two-line cell of the third record. The second record has
    // five cells and so adds two columns.
    EXPECT_EQ(reader_.structure(), (QList<CsvColumn>{{"Field 0", FieldType::Main},
                                                     {"Field 1", FieldType::LargeText},
                                                     {"Field 2", FieldType::SmallText},
                                                     {"Field 4", FieldType::SmallText},
                                                     {"Field 5", FieldType::SmallText}}));
    // Rows shorter than the widest are padded with empty strings, and the quoted line break stays
    // inside its cell.
    EXPECT_EQ(reader_.data(), (QList<QStringList>{{"a", "b", "c", "", ""},
                                                  {longCell, "2", "3", "4", "5"},
                                                  {"q", "two\nlines", "", "", ""}}));
}

TEST_F(CsvReaderFileTest, anAddedColumnIsTypedByItsFirstCell)
{
    // The second column first appears in the third record, and its first cell holds a line break,
    // so the column starts as large text. The empty first cell of that record does not change the
    // main column.
    ASSERT_EQ(reader_.importCSVFile(file("m\nlong\n,\"x\ny\"\n"), std::nullopt), CsvReader::Read);
    EXPECT_EQ(reader_.structure(),
              (QList<CsvColumn>{{"Field 0", FieldType::Main}, {"Field 2", FieldType::LargeText}}));
}

// The rows of a file are, record by record as splitRecords() finds them, the first row
// parseCSVString() gives, each made as long as the widest; in UTF-8 and in UTF-16 alike.
TEST_F(CsvReaderFileTest, rowsFollowTheRecordAndCellRulesWhateverTheMix)
{
    // Pieces mix every separator, quotes single and doubled, LF, CR, CRLF and other Unicode line
    // breaks, a character outside the Basic Multilingual Plane (two UTF-16 units) and long plain
    // runs.
    const QStringList pieces{"a", "\u00e9", "\U0001F600", ",", ";", "\t", "\"", "\"\"", "\n", "\r",
                             "\r\n", "\u0085", " ", "bc", "\u2028", "\u2029", "\u2027",
                             // runs longer than the reader's steps of sixteen bytes
                             "plain text, 17 c", "0123456789abcdefghijklmnopqrstuvwxyz"};
    // A fixed seed makes every round repeat exactly, so a failure can be traced again.
    std::mt19937 random(20240601);
    for (int round = 0; round < 1500; ++round) {
        QString text;
        // From 0 to 39 pieces. A length of 0 writes an empty file, which must give NoData.
        const int length = int(random() % 40);
        for (int i = 0; i < length; ++i)
            text += pieces.at(qsizetype(random() % pieces.size()));
        // Odd rounds are written as UTF-16LE with its mark, even rounds as UTF-8 without one.
        const bool utf16 = round % 2 == 1;
        QByteArray bytes = text.toUtf8();
        if (utf16) {
            bytes = QByteArray("\xFF\xFE", 2);
            // Each QChar is one UTF-16 unit, written low byte first. A character outside the Basic
            // Multilingual Plane is already two QChars, so it comes out as a surrogate pair.
            for (const QChar c : text)
                bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        }
        // One of the first three separator tags, then cleared below so that the reader picks its
        // own.
        const int separator = int(random() % 3);
        // Read whole, and again in pieces that cut characters, quotes and line breaks.
        for (const qsizetype piece : {CsvReader::kPieceBytes, qsizetype(1 + round % 4)}) {
            reader_.setPieceBytes(piece);
            reader_.setSeparator(separator);
            // The model below parses with reader_.separator() read after the import, so it follows
            // whatever separator the reader chose.
            reader_.forgetSeparator();
            const CsvReader::Result result = reader_.importCSVFile(file(bytes), std::nullopt);

            QList<QStringList> rows;
            qsizetype width = 0;
            // A column is typed by its first cell (the first one is the main column) and
            // becomes large text with any later large cell.
            QList<FieldType> types;
            // The reference model parses each record found by splitRecords() on its own and keeps
            // only its first row. A record that parses to nothing adds no row.
            for (const QString& record : CsvReader::splitRecords(text)) {
                const QList<QStringList> parsed =
                    CsvReader::parseCSVString(record, reader_.separator());
                if (!parsed.isEmpty()) {
                    const QStringList& row = parsed.first();
                    for (qsizetype i = 0; i < row.size(); ++i) {
                        const FieldType type = CsvReader::typeForCell(row.at(i));
                        // A new column takes its first cell's type; the first column of the first
                        // row is the main column instead. A column retypes only while it is still
                        // small text, so large text and the main type are kept once set.
                        if (i == types.size())
                            types.append(rows.isEmpty() && i == 0 ? FieldType::Main : type);
                        else if (types.at(i) == FieldType::SmallText)
                            types[i] = type;
                    }
                    rows.append(row);
                    width = std::max(width, row.size());
                }
            }
            for (QStringList& row : rows)
                while (row.size() < width)
                    row.append(QString());
            // Percent-encoding makes line breaks, quotes and non-ASCII characters readable in the
            // failure message.
            SCOPED_TRACE(text.toUtf8().toPercentEncoding().toStdString() + (utf16 ? " utf16" : "") +
                         " pieces of " + std::to_string(piece));
            ASSERT_EQ(result, rows.isEmpty() ? CsvReader::NoData : CsvReader::Read);
            ASSERT_EQ(reader_.data(), rows);
            ASSERT_EQ(reader_.structure().size(), width);
            for (qsizetype i = 0; i < width; ++i)
                ASSERT_EQ(reader_.structure().at(i).type, types.at(i)) << i;
        }
    }
}

// A UTF-8 file is read exactly when the UTF-8 decoder takes every byte of it.
TEST_F(CsvReaderFileTest, utf8IsRefusedExactlyWhenTheDecoderRefusesIt)
{
    // UTF-8 sequences, well-formed and not, whole and cut short, mixed with ASCII. The reader's
    // verdict is compared with CsvEncodings::decodeExact() rather than with a hand-written
    // expectation.
    const QByteArrayList pieces{"a",
                                ",",
                                "\n",
                                "\xC3\xA9",
                                "\xC3",
                                "\x80",
                                "\xBF",
                                "\xC0\x80",
                                "\xC1\xBF",
                                "\xE0\x80\x80",
                                "\xE0\xA0\x80",
                                "\xED\xA0\x80",
                                "\xED\x9F\xBF",
                                "\xEF\xBF\xBE",
                                "\xEF\xBF\xBF",
                                "\xEF\xBB\xBF",
                                "\xE2\x82",
                                "\xE2\x80\xA8",
                                "\xF0\x80\x80\x80",
                                "\xF0\x9F\x98\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80",
                                "\xF8\x88\x80\x80\x80",
                                "\xFE",
                                "\xFF"};
    // Fixed seed, so the same 1500 byte strings are tried on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        // With a first byte of 'x' the file is never empty, so NoData cannot arise, and it cannot
        // start with a UTF-16 mark.
        QByteArray bytes = "x"; // no UTF-16 byte-order mark
        const int length = int(random() % 6);
        for (int i = 0; i < length; ++i)
            bytes += pieces.at(qsizetype(random() % pieces.size()));
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        const CsvReader::Result result = reader_.importCSVFile(file(bytes), CsvEncoding::Utf8);
        const std::optional<QString> decoded = CsvEncodings::decodeExact(bytes, CsvEncoding::Utf8);
        // The reader must refuse exactly the inputs the decoder refuses, no more and no fewer.
        ASSERT_EQ(result == CsvReader::Undecodable, !decoded.has_value());
        if (decoded) {
            ASSERT_FALSE(reader_.data().isEmpty());
            // No piece holds a quote, so the first cell is the decoded text up to its first comma
            // or line break, and therefore a prefix of it.
            ASSERT_TRUE(decoded->startsWith(reader_.data().first().first()));
        }
    }
}

} // namespace

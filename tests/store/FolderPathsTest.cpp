#include "FolderPaths.h"
#include "ValueConversions.h"

#include "TestSupport.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace ValueConversions;

TEST(FolderPaths, treeLiesUnderTheXdgDataFolder)
{
    const QString root = testsupport::homeFolder() + "/.local/share/Tarsel/Cardexo";
    EXPECT_EQ(FolderPaths::CardexoPath(), root);
    EXPECT_EQ(FolderPaths::databasesPath(), root + "/Databases");
    EXPECT_EQ(FolderPaths::modelsPath(), root + "/Models");
    EXPECT_EQ(FolderPaths::backupsPath(), root + "/Backups");
    EXPECT_EQ(FolderPaths::thisComputerBackupsPath(), root + "/Backups/Mac");
    EXPECT_EQ(FolderPaths::deviceBackupsPath(), root + "/Backups/iPhone");
    EXPECT_EQ(FolderPaths::tempFolderPath(), root + "/Temp");
    // The URL form ends in a slash, so resolving a bare file name against it lands inside
    // Databases. Without the slash, URL resolution would replace the last segment and give a
    // sibling of Databases.
    EXPECT_EQ(FolderPaths::databasesURL().toLocalFile(), root + "/Databases/");
    EXPECT_EQ(FolderPaths::databasesURL().resolved(QUrl("A.cardexo")).toLocalFile(),
              root + "/Databases/A.cardexo");
}

TEST(FolderPaths, withoutXdgDataHomeTheHomeFolderServes)
{
    // The variable is saved here and put back at the end, so later tests see the environment they
    // started with.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_HOME");
    // With the variable unset, the support path falls back to .local/share under the home folder.
    EXPECT_EQ(FolderPaths::applicationSupportPath(), testsupport::homeFolder() + "/.local/share");
    // A relative value is ignored, as the XDG rules require, and gives the same fallback.
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(FolderPaths::applicationSupportPath(), testsupport::homeFolder() + "/.local/share");
    qputenv("XDG_DATA_HOME", saved);
}

TEST(ValueConversions, leadingNumberReaders)
{
    // One row per input: the double, the time part, the date part and the truth value that the
    // four readers must take from the same text.
    struct Case {
        const char* text;
        double real;
        qint64 time;
        qint64 date;
        bool flag;
    } cases[] = {
        {"100", 100, 100, 0, true},
        {"86500", 86500, 100, 86400, true},
        {"-86500", -86500, -100, -86400, true},
        {"-100", -100, -100, 0, true},
        {"12.5 kg", 12.5, 12, 0, true},
        {"  -0.5", -0.5, 0, 0, false},
        {"abc", 0, 0, 0, false},
        {"", 0, 0, 0, false},
        {"yes", 0, 0, 0, true},
        {"true", 0, 0, 0, true},
        {"no", 0, 0, 0, false},
        {"0", 0, 0, 0, false},
        {"007", 7, 7, 0, true},
        {"0x1A", 0, 0, 0, false},
        {"inf", 0, 0, 0, false},
        {"nan", 0, 0, 0, false},
        {"1e3", 1000, 1, 0, true},
        {"99999999999999999999999", 1e23, 9223372036854775807LL % 86400,
         9223372036854775807LL / 86400 * 86400, true},
    };
    // Worked rows: "86500" splits into a date of 86400 (whole days) and a time of 100. "-86500"
    // splits toward zero into -86400 and -100. "1e3" is 1000 as a real but 1 as a time, and "12.5
    // kg" gives a time of 12. The 23-digit text gives 1e23 as a real, while its time and date
    // follow from the largest qint64. "  -0.5" is a nonzero real whose truth value is still false,
    // and "yes" and "true" are true while reading as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(doubleNumberFromString(c.text), c.real);
        EXPECT_EQ(timeNumberFromString(c.text), c.time);
        EXPECT_EQ(dateNumberFromString(c.text), c.date);
        EXPECT_EQ(boolNumberFromString(c.text), c.flag);
    }
}

// Decimal texts of every length of digits, point and sign read as the nearest real, bit for
// bit as the C library reads them, from UTF-16 and from Latin-1 alike.
TEST(ValueConversions, decimalsReadAsTheNearestReal)
{
    // Fixed seed, so the generated texts are the same on every run.
    QRandomGenerator random(11);
    QStringList texts{"0",
                      "-0",
                      "-0.0",
                      "5.",
                      ".5",
                      "+3.25",
                      "0.1",
                      "0.3",
                      "1.1",
                      "9.95",
                      "1e2",
                      "2.5e-3",
                      "123456789012345",
                      "1234567890123456",
                      "0.000000000000001",
                      "999999999999999.9",
                      "-999999999999999",
                      "12.5 kg",
                      "3.x",
                      "-.5"};
    // Adds 3000 texts of 1 to 18 digits, with a minus sign half the time. A point goes before the
    // digit at a random position and is left out when that position falls past the end; for
    // example, count 3 and point 0 give ".123".
    for (int i = 0; i < 3000; ++i) {
        QString digits;
        const int count = 1 + int(random.bounded(18));
        for (int k = 0; k < count; ++k)
            digits += QChar('0' + int(random.bounded(10)));
        const int point = int(random.bounded(count + 1));
        if (point < count)
            digits.insert(point, QLatin1Char('.'));
        texts << (random.bounded(2) ? "-" : "") + digits;
    }
    for (const QString& text : std::as_const(texts)) {
        SCOPED_TRACE(text.toStdString());
        // The C library's reading of the number's span.
        const std::string bytes = text.toStdString();
        // from_chars accepts no leading plus, so the span starts after one. Every text has at
        // least one character, so bytes[0] is in range.
        std::size_t from = bytes[0] == '+' ? 1 : 0;
        std::size_t end = from + (bytes[from] == '-' ? 1 : 0);
        // The span takes digits, points, 'e' and '-' and stops at anything else, so "12.5 kg"
        // gives "12.5" and "3.x" gives "3.". from_chars then reads the longest number that prefix
        // holds.
        while (end < bytes.size() && (std::isdigit(uchar(bytes[end])) || bytes[end] == '.' ||
                                      bytes[end] == 'e' || bytes[end] == '-'))
            ++end;
        double expected = 0;
        std::from_chars(bytes.data() + from, bytes.data() + end, expected);
        const double read = doubleNumberFromString(text);
        // Bits are compared, not values, so returning +0 for "-0" or a neighbouring double would
        // fail.
        EXPECT_EQ(std::bit_cast<quint64>(read), std::bit_cast<quint64>(expected)) << read;
        // The same bytes read through the Latin-1 entry point must give the same bits.
        const double latin1 =
            doubleNumberFromLatin1(QLatin1StringView(bytes.data(), qsizetype(bytes.size())));
        EXPECT_EQ(std::bit_cast<quint64>(latin1), std::bit_cast<quint64>(expected)) << latin1;
    }
}

TEST(ValueConversions, decimalPointEvenUnderACommaLocale)
{
    // setlocale's returned string may be overwritten by the next call, so it is copied before the
    // locale changes. A null result falls back to "C".
    const char* saved = setlocale(LC_ALL, nullptr);
    const std::string restore = saved ? saved : "C";
    testsupport::setCLocale(LC_ALL, "de_DE.UTF-8");
    // Under a locale whose decimal separator is a comma, the point still reads as a decimal point,
    // and the comma ends the number, so "2,5" reads as 2.
    EXPECT_DOUBLE_EQ(doubleNumberFromString("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(doubleNumberFromString("2,5"), 2.0);
    // Restores the locale saved above, so later tests read numbers under it.
    setlocale(LC_ALL, restore.c_str());
}

TEST(ValueConversions, listHelpers)
{
    const QVariantList list{1, 2, 3};
    // indexValid accepts 0 up to size minus one. doubleNumberFromDateArray gives 500 for {"500",
    // "60"} and 0 for an empty array.
    EXPECT_FALSE(indexValid(list, -1));
    EXPECT_TRUE(indexValid(list, 0));
    EXPECT_TRUE(indexValid(list, 2));
    EXPECT_FALSE(indexValid(list, 3));
    EXPECT_EQ(doubleNumberFromDateArray({"500", "60"}), 500);
    EXPECT_EQ(doubleNumberFromDateArray({}), 0);
}

TEST(ValueConversions, aStoredNumberIsWrittenAsItsValuesShortestText)
{
    // Written as the shortest text of the value Qt reads, whatever shape the stored text has.
    QStringList stored{"0",
                       "-0",
                       "0.0",
                       "-0.0",
                       "5",
                       "5.0",
                       "-5",
                       "007",
                       "0.5",
                       "-0.25",
                       "12.50",
                       "0.000001",
                       "1e5",
                       " 7",
                       "1,5",
                       "2.675",
                       "0.1",
                       "100000000000000",
                       "999999999999999",
                       "9999999999999999",
                       "0.30000000000000004",
                       "123456789012345.6",
                       "12345678901234.5",
                       "-0.000000000000001",
                       "abc",
                       "",
                       "12.",
                       ".5"};
    // Fixed seed. Adds 4000 texts with an optional minus, an integer part below 100000 three times
    // in four (otherwise "0"), and half the time a point followed by 1 to 14 digits.
    std::srand(20261216);
    for (int i = 0; i < 4000; ++i) {
        QString text = std::rand() % 2 ? QStringLiteral("-") : QString();
        text += std::rand() % 4 ? QString::number(std::rand() % 100000) : QStringLiteral("0");
        if (std::rand() % 2) {
            text += QLatin1Char('.');
            for (int d = 1 + std::rand() % 14; d > 0; --d)
                text += QChar(u'0' + std::rand() % 10);
        }
        stored << text;
    }
    for (const QString& text : stored) {
        SCOPED_TRACE(text.toStdString());
        bool ok = false;
        // The reference reader is the C locale with group separators refused, so "1,5" fails to
        // read and must stay as written.
        QLocale reading = QLocale::c();
        reading.setNumberOptions(QLocale::RejectGroupSeparator);
        const double value = reading.toDouble(text.trimmed(), &ok);
        // Worked cases: "12.50" becomes "12.5", and "-0.0" becomes "0" because every zero is
        // written without a sign. " 7" is trimmed before reading and gives "7". "abc" and "" fail
        // to read and come back unchanged.
        const QString expected =
            !ok || !std::isfinite(value) ? text
            : value == 0                 ? QStringLiteral("0")
                         : QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
        EXPECT_EQ(numberText(text), expected);
    }
}

TEST(ValueConversions, aPlainDecimalIsReadAsQtReadsIt)
{
    // Read: exactly the value QString::toDouble gives, bit for bit.
    QStringList plain{"0",
                      "-0",
                      "007",
                      "12.5",
                      "-0.25",
                      "1500000000",
                      "1797286004.261",
                      "0.1",
                      "2.675",
                      "9007199254740993",
                      "123456789012345678901234567890.5"};
    // Fixed seed. Integer parts are below a billion, and two times in three they get a fraction
    // made of 1 to 10 leading digits of a random number.
    std::srand(20261215);
    for (int i = 0; i < 2000; ++i) {
        QString text = std::rand() % 2 ? QStringLiteral("-") : QString();
        text += QString::number(std::rand() % 1000000000);
        if (std::rand() % 3)
            text += QLatin1Char('.') + QString::number(std::rand()).left(1 + std::rand() % 10);
        plain << text;
    }
    for (const QString& text : plain) {
        SCOPED_TRACE(text.toStdString());
        bool ok = false;
        const double qt = text.toDouble(&ok);
        ASSERT_TRUE(ok);
        // Every listed and generated text must give a value here. The refusals below show that
        // spaces, a plus, a lone, leading or trailing point, exponents, commas, words, hex, a
        // second point or minus, and a 41-digit text all give none.
        const std::optional<double> read = plainDecimal(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::memcmp(&*read, &qt, sizeof qt), 0);
        // Writing the text back must give the same result as writing the double Qt read.
        EXPECT_EQ(numberText(text), numberText(qt));
    }
    // Left to the caller: anything else.
    for (const char* other : {"", "-", " 1", "1 ", "+1", "1.", ".5", "1e5", "1,5", "inf", "nan",
                              "0x1A", "1.2.3", "--1", "12345678901234567890123456789012345678901"})
        EXPECT_FALSE(plainDecimal(QString::fromLatin1(other)).has_value()) << other;
    // Only ASCII digits count, so a one-character text holding another script's digit is refused
    // too.
    EXPECT_FALSE(plainDecimal(QStringLiteral("\u0663")).has_value()); // an Arabic-Indic three
}

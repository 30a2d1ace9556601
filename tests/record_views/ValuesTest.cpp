/*
 * Exercises the helpers that turn stored field values into text and back. These cover date and
 * time pairs, plain number texts, the stored form for each field type, choice indexes and password
 * maps. It also checks how ContactUrls builds mail, message and web links from typed text, and
 * which schemes it refuses. PasswordPrompt's decision to ask for an access code is checked against
 * a table of cases. Locale-based short and typing formats for dates and times are checked per
 * locale.
 */
#include "ContactUrls.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "PasswordPrompt.h"

#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

using namespace FieldValueText;

TEST(StoredValues, dateAndTimePairsReadWholeDaysAndTimeOfDay)
{
    // Both halves empty give no result at all, even though a current time of 5 is passed.
    EXPECT_FALSE(secondsFromPair(QVariantList{QString(""), QString("")}, 5));
    // With the same value in both halves, the whole days from the first and the time of day from
    // the second add back up to that value.
    EXPECT_EQ(secondsFromPair(QVariantList{QString("1700000000"), QString("1700000000")}, 5),
              1700000000);
    // Before 1970 as well: a pair written as [t, t] reads back as t.
    EXPECT_EQ(secondsFromPair(QVariantList{QString("-100"), QString("-100")}, 5), -100);
    // -90000 is more than a day before 1970, so the day part lies below zero, and the two halves
    // must still recombine to the original value.
    EXPECT_EQ(secondsFromPair(QVariantList{QString("-90000"), QString("-90000")}, 5), -90000);
    // Days from the first, time of day from the second.
    EXPECT_EQ(secondsFromPair(QVariantList{QString("172800"), QString("3600.7")}, 5), 176400);
    // An empty half stands for now.
    EXPECT_EQ(secondsFromPair(QVariantList{QString(""), QString("60")}, 86400 * 3 + 5),
              86400 * 3 + 60);
}

TEST(StoredValues, texts)
{
    EXPECT_FALSE(secondsFromText(QString("")));
    // Parsing keeps the fraction, while textFromSeconds drops it toward zero: 12.9 gives "12" and
    // -12.9 gives "-12".
    EXPECT_EQ(secondsFromText(QString("12.5")), 12.5);
    EXPECT_EQ(textFromSeconds(12.9), QString("12"));
    EXPECT_EQ(textFromSeconds(-12.9), QString("-12"));
    // A DateTime stores its text twice, as the [t, t] pair that secondsFromPair reads back as t. A
    // Choose stores a 64-bit integer, and SmallText stores the text unchanged.
    EXPECT_EQ(storedValueForText(FieldType::DateTime, QString("7")),
              QVariant(QVariantList{QString("7"), QString("7")}));
    EXPECT_EQ(storedValueForText(FieldType::Choose, QString("-1")), QVariant(qint64(-1)));
    EXPECT_EQ(storedValueForText(FieldType::SmallText, QString("x")), QVariant(QString("x")));
    EXPECT_EQ(choiceIndex(QString("2")), 2);
    // Text that is not a number gives -1 as the choice index.
    EXPECT_EQ(choiceIndex(QString("junk")), -1);
    // A password may be a map with its text under "t" and a shown flag under "s"; a plain string
    // counts as not shown.
    EXPECT_EQ(passwordText(QVariantMap{{"t", "pw"}, {"s", true}}), QString("pw"));
    EXPECT_TRUE(passwordShown(QVariantMap{{"t", "pw"}, {"s", true}}));
    EXPECT_FALSE(passwordShown(QString("pw")));
}

TEST(ContactAddresses, textGoesIntoTheAddressPartEncoded)
{
    EXPECT_EQ(ContactUrls::mailUrl(QString("a@b.c")).toString(), QString("mailto:a@b.c"));
    // A '?' in the typed address must not start a query; it stays in the address part as %3F,
    // along with '=' and '/'.
    const QUrl tricky = ContactUrls::mailUrl(QString("a@b.c?attach=/etc/passwd"));
    EXPECT_TRUE(tricky.query().isEmpty());
    EXPECT_EQ(tricky.toString(QUrl::FullyEncoded),
              QString("mailto:a@b.c%3Fattach%3D%2Fetc%2Fpasswd"));
    // Space, '#', '&' and '%' are percent-encoded as %20, %23, %26 and %25, so none of them can
    // end the address part.
    EXPECT_EQ(ContactUrls::iMessageUrl(QString("+1 555 12#3&x%")).toString(QUrl::FullyEncoded),
              QString("imessage:+1%20555%2012%233%26x%25"));
    // Empty text gives an invalid URL instead of a bare scheme.
    EXPECT_FALSE(ContactUrls::faceTimeUrl(QString()).isValid());
}

TEST(ContactAddresses, linksGetHttpUnlessTheyStartWithAScheme)
{
    // Text without a scheme gets http prefixed. A scheme that is present comes back lower-cased,
    // and so does the host.
    EXPECT_EQ(ContactUrls::linkUrl(QString("example.org")).toString(),
              QString("http://example.org"));
    EXPECT_EQ(ContactUrls::linkUrl(QString("HTTPS://Example.org/a")).toString(),
              QString("https://example.org/a"));
    EXPECT_EQ(ContactUrls::linkUrl(QString("see http://x.org")).isValid(), false);
    EXPECT_EQ(ContactUrls::linkUrl(QString("x.org/?q=http://y")).toString(),
              QString("http://x.org/?q=http://y"));
    EXPECT_FALSE(ContactUrls::linkUrl(QString("")).isValid());
    // "example.org:8080" looks like a scheme followed by a colon, yet it is still taken as a host
    // and port and gets http.
    EXPECT_EQ(ContactUrls::linkUrl(QString("example.org:8080/a")).toString(),
              QString("http://example.org:8080/a"));
    EXPECT_EQ(ContactUrls::linkUrl(QString("MAILTO:ann@example.org")).toString(),
              QString("mailto:ann@example.org"));
}

TEST(ContactAddresses, onlyWebAndMailLinksOpen)
{
    for (const char* foreign :
         {"file:///usr/bin/xterm", "FILE:/etc/passwd", "smb://host/share", "javascript:alert(1)",
          "data:text/html,x", "ssh://host", " file:///tmp/x", "ftp://files.example.org",
          "FTP://files.example.org/a"}) {
        // Every scheme other than web and mail is refused, whatever its case, and so is a file
        // link preceded by a space.
        EXPECT_TRUE(ContactUrls::isForeignLink(QString(foreign))) << foreign;
        EXPECT_FALSE(ContactUrls::linkUrl(QString(foreign)).isValid()) << foreign;
    }
    // "localhost:3000" is a host and port, and "ftp.example.org" is a host whose name only begins
    // with ftp, so neither counts as foreign.
    for (const char* web : {"example.org", "https://example.org", "mailto:a@b.example",
                            "localhost:3000", "ftp.example.org"})
        EXPECT_FALSE(ContactUrls::isForeignLink(QString(web))) << web;
}

// One prompt case: whether the program is protected, the password field's structure value, the
// user's action, and whether an access code must be asked for.
struct PromptCase {
    bool protectedProgram;
    QVariant structure;
    PasswordPrompt::Action action;
    bool asks;
};

class PasswordPromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PasswordPromptTest, asksOnlyToShowOrCopyAProtectedField)
{
    const PromptCase& c = GetParam();
    const bool fieldAsks = PasswordPrompt::passwordAskFlag(c.structure);
    // In the table, a code is asked for only when the program is protected, the field's Ask flag
    // is set, and the action is Show or Copy.
    EXPECT_EQ(PasswordPrompt::needsAccessCode(c.action, fieldAsks, c.protectedProgram), c.asks);
}

namespace {
const QVariant kAskMap = QVariantMap{{"Ask", true}};
const QVariant kAskList = QVariantList{QVariantMap{{"Ask", true}}};
const QVariant kNoAskMap = QVariantMap{{"Ask", false}};
const QVariant kNoAskList = QVariantList{QVariantMap{{"Ask", false}}};
// An empty list holds no Ask entry, so the flag reads as unset.
const QVariant kMissing = QVariantList{};
using A = PasswordPrompt::Action;
} // namespace

INSTANTIATE_TEST_SUITE_P(
    ProtectAskAction, PasswordPromptTest,
    ::testing::Values(
        PromptCase{true, kAskMap, A::Show, true}, PromptCase{true, kAskMap, A::Copy, true},
        PromptCase{true, kAskMap, A::Hide, false}, PromptCase{true, kAskList, A::Show, true},
        PromptCase{true, kAskList, A::Copy, true}, PromptCase{true, kAskList, A::Hide, false},
        PromptCase{true, kNoAskMap, A::Show, false}, PromptCase{true, kNoAskList, A::Copy, false},
        PromptCase{true, kMissing, A::Show, false},
        PromptCase{true, QVariantMap{{"Ask", "1"}}, A::Copy, true},
        PromptCase{false, kAskMap, A::Show, false}, PromptCase{false, kAskList, A::Copy, false},
        PromptCase{false, kNoAskMap, A::Show, false}));

class ShortTimeFormatTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShortTimeFormatTest, hasMinutesButNoSeconds)
{
    const QLocale locale(QString::fromLatin1(GetParam()));
    for (const QString& format :
         {FieldValueText::shortTimeFormat(locale), FieldValueText::shortDateTimeFormat(locale)}) {
        // The format must show minutes, and it may contain no 's' at all, which rules out seconds.
        EXPECT_TRUE(format.contains(QStringLiteral("mm"))) << format.toStdString();
        EXPECT_FALSE(format.contains(QLatin1Char('s'))) << format.toStdString();
    }
    // 6:18:38 formatted with the short time format must show the minutes 18 but not the seconds
    // 38.
    const QString shown =
        locale.toString(QTime(6, 18, 38), FieldValueText::shortTimeFormat(locale));
    EXPECT_TRUE(shown.contains(QStringLiteral("18"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("38"))) << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, ShortTimeFormatTest,
                         ::testing::Values("C", "en_US", "de_DE", "fr_FR", "ja_JP"));

struct TypingFormatCase {
    const char* locale;
    FieldType type;
    const char* format;
};

class TypingFormatTest : public ::testing::TestWithParam<TypingFormatCase> {};

TEST_P(TypingFormatTest, isTheShortFormatInDigitsWithWholeYears)
{
    const TypingFormatCase& c = GetParam();
    // The format used for typing dates and times must be all digits with four-digit years, as in
    // the per-locale expectations below.
    EXPECT_EQ(typingFormat(c.type, QLocale(QString::fromLatin1(c.locale))),
              QString::fromLatin1(c.format));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TypingFormatTest,
    ::testing::Values(
        // The C locale names the month ("d MMM yyyy"): digits could not be typed into it.
        TypingFormatCase{"C", FieldType::Date, "d MM yyyy"},
        TypingFormatCase{"C", FieldType::Time, "HH:mm"},
        TypingFormatCase{"C", FieldType::DateTime, "d MM yyyy HH:mm"},
        TypingFormatCase{"en_US", FieldType::Date, "M/d/yyyy"},
        TypingFormatCase{"en_US", FieldType::DateTime, "M/d/yyyy h:mm AP"},
        TypingFormatCase{"de_DE", FieldType::Date, "dd.MM.yyyy"},
        TypingFormatCase{"de_DE", FieldType::Time, "HH:mm"},
        TypingFormatCase{"en_GB", FieldType::DateTime, "dd/MM/yyyy HH:mm"},
        TypingFormatCase{"ja_JP", FieldType::Date, "yyyy/MM/dd"}),
    [](const ::testing::TestParamInfo<TypingFormatCase>& info) {
        // Test names are built from the locale and the type's numeric code, for example
        // "de_DE_type" plus that code, because a FieldType value cannot be put into a name
        // directly.
        return std::string(info.param.locale) + "_type" +
               std::to_string(fieldTypeCode(info.param.type));
    });

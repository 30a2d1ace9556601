/*
 * Checks the plain-text mail body built from records: RecordMailBody::valueText gives one field's
 * text and can report a picture to attach, and build puts a "Name: value" line per field together
 * for each record and collects the pictures. Picture values are looked up as files named by their
 * id in a temporary folder, with a "_FR" file standing for the full-resolution copy. MailBodyTest
 * pins the time zone and locale in SetUp and restores the zone in TearDown so that date texts are
 * predictable. The last tests check how MailOptions maps its encoding tag and which attachment
 * names RecordMailBody hands out.
 */
#include "RecordMailBody.h"

#include "FieldType.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// A fixed locale and UTC, so that dates read the same everywhere.
class MailBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv gives a null array when TZ is unset, which TearDown uses to unset it again
        // rather than leave it empty.
        oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // The C library reads TZ only on tzset, so the new zone takes effect for local-time
        // conversions only after this call.
        tzset();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // The picture folder must exist before any test writes files into it.
        ASSERT_TRUE(images.isValid());
    }
    void TearDown() override
    {
        // Restores TZ as it was: unset if it was unset, otherwise its old value, then tzset again.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    }
    // Builds a field definition; the structure defaults to an empty list, which is enough for
    // types without choices or captions.
    static FieldDefinition field(qint64 id, FieldType type, const QString& name,
                                 const QVariant& structure = QVariantList{})
    {
        FieldDefinition definition;
        definition.id = id;
        definition.type = type;
        definition.name = name;
        definition.structure = structure;
        return definition;
    }
    // Creates an empty picture file; only its existence matters to the code under test.
    void touch(const QString& name)
    {
        QFile file(images.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QByteArray oldTz;
    QTemporaryDir images;
};

// One row of the value table: a label, the field type, its structure, the stored value, the mail
// options and the text expected.
struct ValueCase {
    const char* what;
    FieldType type;
    QVariant structure;
    QVariant value;
    MailOptions options;
    QString expected;
};

// Needs the fixture's time zone and picture folder as well as the case parameter, hence both
// bases.
class MailBodyValueTest : public MailBodyTest, public ::testing::WithParamInterface<ValueCase> {};

// Starts from the default options and turns one off, through a pointer to the member.
MailOptions without(bool MailOptions::*option)
{
    MailOptions options;
    options.*option = false;
    return options;
}

TEST_P(MailBodyValueTest, eachFieldTypeWritesItsValueText)
{
    const ValueCase& c = GetParam();
    // 12 has only its plain file, 13 has a full-resolution copy as well.
    touch(QStringLiteral("12"));
    touch(QStringLiteral("13"));
    touch(QStringLiteral("13_FR"));
    RecordDict record;
    // An invalid value leaves the field unset in the record.
    if (c.value.isValid())
        record.setValue(1, c.value);
    // Receives the picture to attach; this test only checks the returned text.
    RecordMailBody::Picture picture;
    EXPECT_EQ(RecordMailBody::valueText(field(1, c.type, QStringLiteral("F"), c.structure), record,
                                        c.options, images.path(), &picture),
              c.expected)
        << c.what;
}

// Dates are seconds: 86400 is one day after 1970-01-01, 49500 = 13 × 3600 + 45 × 60 gives 13:45,
// and the date-time's 90000 gives 01:00. A missing time leaves a trailing space. Pictures name
// .jpeg, or .tiff when the _FR copy is taken. Choices are counted from 0, and -1 or past the end
// gives nothing. A checkbox's caption comes from a map or the first map of a list, "Yes" without
// one, and "0" gives nothing. A password's text is under "t". A pair is joined with ", ".
INSTANTIATE_TEST_SUITE_P(
    Types, MailBodyValueTest,
    ::testing::Values(
        ValueCase{"main",
                  FieldType::Main,
                  {},
                  QStringLiteral("Say \"hi\" \\ bye"),
                  {},
                  QStringLiteral("Say \"hi\" \\ bye")},
        ValueCase{"date",
                  FieldType::Date,
                  {},
                  QStringLiteral("86400"),
                  {},
                  QStringLiteral("2 January 1970")},
        ValueCase{"empty date", FieldType::Date, {}, QString(), {}, QString()},
        ValueCase{
            "time", FieldType::Time, {}, QStringLiteral("49500"), {}, QStringLiteral("13:45")},
        ValueCase{"date and time",
                  FieldType::DateTime,
                  {},
                  QVariantList{QStringLiteral("86400"), QStringLiteral("90000")},
                  {},
                  QStringLiteral("2 January 1970 01:00")},
        ValueCase{"date and time without a time",
                  FieldType::DateTime,
                  {},
                  QVariantList{QStringLiteral("86400"), QString()},
                  {},
                  QStringLiteral("2 January 1970 ")},
        ValueCase{"picture", FieldType::Image, {}, qint64(12), {}, QStringLiteral("12.jpeg")},
        ValueCase{"full-size picture",
                  FieldType::Image,
                  {},
                  qint64(13),
                  {},
                  QStringLiteral("13_FR.tiff")},
        ValueCase{"full size off",
                  FieldType::Image,
                  {},
                  qint64(13),
                  without(&MailOptions::fullSize),
                  QStringLiteral("13.jpeg")},
        ValueCase{"pictures off",
                  FieldType::Image,
                  {},
                  qint64(12),
                  without(&MailOptions::images),
                  QString()},
        ValueCase{"no picture", FieldType::Image, {}, qint64(0), {}, QString()},
        ValueCase{"choice",
                  FieldType::Choose,
                  QVariantList{QStringLiteral("A"), QStringLiteral("B")},
                  qint64(1),
                  {},
                  QStringLiteral("B")},
        ValueCase{"choice past the list",
                  FieldType::Choose,
                  QVariantList{QStringLiteral("A")},
                  qint64(4),
                  {},
                  QString()},
        ValueCase{"no choice",
                  FieldType::Choose,
                  QVariantList{QStringLiteral("A")},
                  qint64(-1),
                  {},
                  QString()},
        ValueCase{"checked",
                  FieldType::Checkbox,
                  QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Active")}},
                  QStringLiteral("1"),
                  {},
                  QStringLiteral("Active")},
        ValueCase{"checked, caption in a list",
                  FieldType::Checkbox,
                  QVariantList{QVariantMap{{QStringLiteral("Caption"), QStringLiteral("On")}}},
                  QStringLiteral("1"),
                  {},
                  QStringLiteral("On")},
        ValueCase{"checked, no caption",
                  FieldType::Checkbox,
                  QVariantMap{},
                  QStringLiteral("1"),
                  {},
                  QStringLiteral("Yes")},
        ValueCase{
            "unchecked", FieldType::Checkbox, QVariantMap{}, QStringLiteral("0"), {}, QString()},
        ValueCase{"password",
                  FieldType::Password,
                  {},
                  QVariantMap{{QStringLiteral("t"), QStringLiteral("s3cret")},
                              {QStringLiteral("s"), false}},
                  {},
                  QStringLiteral("s3cret")},
        ValueCase{"password left out",
                  FieldType::Password,
                  {},
                  QVariantMap{{QStringLiteral("t"), QStringLiteral("s3cret")}},
                  without(&MailOptions::passwords),
                  QString()},
        ValueCase{
            "number", FieldType::Number, {}, QStringLiteral("2.5"), {}, QStringLiteral("2.5")},
        ValueCase{"pair of numbers",
                  FieldType::NumberPair,
                  {},
                  QVariantList{1.5, 2},
                  {},
                  QStringLiteral("1.5, 2")}));

// Only picture 12 exists on disk, so the first record's photo is the only attachment.
TEST_F(MailBodyTest, theBodyListsEveryRecordFieldByFieldAndNamesThePicturesToAttach)
{
    touch(QStringLiteral("12"));
    const FieldStructure structure{field(1, FieldType::Main, QStringLiteral("Name")),
                                   field(2, FieldType::Image, QStringLiteral("Photo")),
                                   field(3, FieldType::Separator, QStringLiteral("Sep")),
                                   field(4, FieldType::SmallText, QStringLiteral("Town")),
                                   field(5, FieldType::Choose, QStringLiteral("Group"))};
    auto first = std::make_shared<RecordDict>();
    first->setValue(1, QStringLiteral("A \"quoted\" \\ name"));
    first->setValue(2, qint64(12));
    first->setValue(4, QStringLiteral("Paris"));
    auto second = std::make_shared<RecordDict>();
    second->setValue(1, QString());
    const RecordMailBody::Body body =
        RecordMailBody::build({first, second}, structure, MailOptions{}, images.path());
    // Each record ends with two extra newlines and the separator field is a line of underscores.
    // The second record's unset Town line is left out while its unset Name, Photo and Group still
    // show with empty values.
    EXPECT_EQ(body.text, QStringLiteral("Name: A \"quoted\" \\ name\nPhoto: 12.jpeg\n_____\n"
                                        "Town: Paris\nGroup: \n\n\n"
                                        "Name: \nPhoto: \n_____\nGroup: \n\n\n"));
    // The second record has no picture, so only one attachment is listed.
    ASSERT_EQ(body.pictures.size(), 1);
    EXPECT_EQ(body.pictures.first().name, QStringLiteral("12.jpeg"));
    // The attachment keeps the stored file's path, while its name carries the extension used in
    // the body.
    EXPECT_EQ(body.pictures.first().storedPath, images.filePath(QStringLiteral("12")));
}

TEST(MailOptionsTest, encodingTagsOutsideTheListWriteUtf8)
{
    // Tags 0 to 4 have their own encoding; 7 and -1 fall back to UTF-8.
    const QList<std::pair<int, CsvEncoding>> cases{
        {0, CsvEncoding::Utf16LE}, {1, CsvEncoding::Utf8},  {2, CsvEncoding::MacRoman},
        {3, CsvEncoding::Latin1},  {4, CsvEncoding::Ascii}, {7, CsvEncoding::Utf8},
        {-1, CsvEncoding::Utf8}};
    for (const auto& [tag, encoding] : cases) {
        MailOptions options;
        options.encodingTag = tag;
        EXPECT_EQ(options.encoding(), encoding) << tag;
    }
}

TEST(MailNamesTest, attachmentNames)
{
    // The record PDF name takes the number it is given.
    EXPECT_EQ(RecordMailBody::recordPdfName(3), QStringLiteral("record 3.pdf"));
    EXPECT_EQ(RecordMailBody::listPdfName(), QStringLiteral("record list.pdf"));
    EXPECT_EQ(RecordMailBody::csvName(), QStringLiteral("csvmail.csv"));
}

} // namespace

#include "DatePickerNotifyResponder.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "TestSupport.h"
#include "TypedDateTimeEdit.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A date typed over the whole old value selected (Select All, then the digits): what is typed is
// what is kept, in each locale, in the form's and the cell's picker and in the smart-group sheet's.
struct OverSelectedCase {
    const char* locale;
    FieldType type;
    const char* typed;
    QDateTime expected;
};

class DateTypedOverSelection : public ::testing::TestWithParam<OverSelectedCase> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale))); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(DateTypedOverSelection, theTypedDateReplacesTheOldOne)
{
    const OverSelectedCase& c = GetParam();
    const QDateTime old(QDate(2020, 7, 9), QTime(8, 5));
    for (const bool notifying : {true, false}) {
        std::unique_ptr<TypedDateTimeEdit> picker(notifying ? new DatePickerNotifyResponder
                                                            : new TypedDateTimeEdit);
        picker->setDisplayFormat(FieldValueText::typingFormat(c.type, QLocale()));
        picker->setDateTime(old);
        picker->show();
        picker->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get(), testsupport::scaled(5000)));
        picker->setFocus();
        QTest::keyClick(picker.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker.get(), QString::fromLatin1(c.typed));
        if (c.type == FieldType::Date)
            EXPECT_EQ(picker->date(), c.expected.date())
                << notifying << " " << picker->text().toStdString();
        else
            EXPECT_EQ(picker->dateTime(), c.expected)
                << notifying << " " << picker->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DateTypedOverSelection,
    ::testing::Values(
        OverSelectedCase{"en_US", FieldType::Date, "12/24/2025", {QDate(2025, 12, 24), {}}},
        OverSelectedCase{"de_DE", FieldType::Date, "24.12.2025", {QDate(2025, 12, 24), {}}},
        OverSelectedCase{"C", FieldType::Date, "24.12.2025", {QDate(2025, 12, 24), {}}},
        OverSelectedCase{"en_US", FieldType::Date, "1/5/2026", {QDate(2026, 1, 5), {}}},
        OverSelectedCase{"en_US",
                         FieldType::DateTime,
                         "12/24/2025 3:45 PM",
                         {QDate(2025, 12, 24), QTime(15, 45)}},
        OverSelectedCase{"de_DE",
                         FieldType::DateTime,
                         "24.12.2025 15:45",
                         {QDate(2025, 12, 24), QTime(15, 45)}}),
    [](const ::testing::TestParamInfo<OverSelectedCase>& info) {
        return std::string(info.param.locale) +
               (info.param.type == FieldType::Date ? "_date" : "_dateAndTime") +
               std::to_string(info.index);
    });

/*
 * Drives date, time and date-time pickers with real key events to check that a value typed over a
 * selected or erased old value becomes the picker's value. Two parameterised suites set the
 * default QLocale in SetUp and restore the system locale in TearDown, so the format
 * FieldValueText::typingFormat picks follows each case's locale. Each test runs twice, once on a
 * DatePickerNotifyResponder and once on a plain TypedDateTimeEdit. The picker is shown, activated
 * and focused before any key is sent, because key clicks go to the focused widget of an active
 * window. The second suite crosses every retyped case with every way of erasing in erase().
 */
#include "DatePickerNotifyResponder.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "TestSupport.h"
#include "TypedDateTimeEdit.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <tuple>

// A date typed over the whole old value selected (Select All, then the digits): what is typed is
// what is kept, in each locale, in the form's and the cell's picker and in the smart-group sheet's.
struct OverSelectedCase {
    // Locale name handed to QLocale, such as "de_DE"; it also begins the generated test name.
    const char* locale;
    // Date cases compare only the date, since their expected time is null.
    FieldType type;
    // Sent character by character as key clicks, read as Latin-1.
    const char* typed;
    QDateTime expected;
};

// SetUp must run before the picker exists, because typingFormat is given the default QLocale() at
// the time the test body runs.
class DateTypedOverSelection : public ::testing::TestWithParam<OverSelectedCase> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale))); }
    // Puts the system locale back so later tests do not inherit the case's locale.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(DateTypedOverSelection, theTypedDateReplacesTheOldOne)
{
    const OverSelectedCase& c = GetParam();
    // 2020-07-09 08:05 differs from every expected value in year, month, day, hour and minute, so
    // any section left over from the old value makes the comparison fail.
    const QDateTime old(QDate(2020, 7, 9), QTime(8, 5));
    // The notifying picker goes into a unique_ptr of TypedDateTimeEdit, so
    // DatePickerNotifyResponder must derive from it.
    for (const bool notifying : {true, false}) {
        std::unique_ptr<TypedDateTimeEdit> picker(notifying ? new DatePickerNotifyResponder
                                                            : new TypedDateTimeEdit);
        // The format is set before the value so the old value is shown in the case's locale form
        // from the start.
        picker->setDisplayFormat(FieldValueText::typingFormat(c.type, QLocale()));
        picker->setDateTime(old);
        picker->show();
        picker->activateWindow();
        // ASSERT inside the loop ends the whole test on a timeout, so the second picker is not
        // tried.
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get(), testsupport::scaled(5000)));
        picker->setFocus();
        // Ctrl+A selects the whole text, so the first typed digit replaces the old value instead
        // of editing one section.
        QTest::keyClick(picker.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker.get(), QString::fromLatin1(c.typed));
        // The streamed flag and shown text tell which of the two pickers failed and what it
        // displayed.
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
        // The index is appended because locale and type pairs repeat: en_US Date appears at index
        // 0 and 3, giving "en_US_date0" and "en_US_date3".
        return std::string(info.param.locale) +
               (info.param.type == FieldType::Date ? "_date" : "_dateAndTime") +
               std::to_string(info.index);
    });

// A date erased and typed anew: however it is erased (to the start with BackSpace or Delete, by
// sections with Ctrl, or selected and erased at once), what is typed next is what is kept, in
// each locale and in the form's, the cell's and the smart-group sheet's picker.
enum class EraseWay {
    BackSpaceFromEnd,
    DeleteFromStart,
    SelectAllBackSpace,
    SelectAllDelete,
    ShiftHomeBackSpace,
    CtrlBackSpaceFromEnd,
    CtrlDeleteFromStart,
    BackSpaceFromMiddle
};

// Pairs an erase way with the suffix used in the generated test name; names must hold only
// letters, digits or underscores.
struct EraseCase {
    EraseWay way;
    const char* name;
};

const EraseCase kEraseWays[] = {
    {EraseWay::BackSpaceFromEnd, "endBackSpace"},
    {EraseWay::DeleteFromStart, "homeDelete"},
    {EraseWay::SelectAllBackSpace, "selectAllBackSpace"},
    {EraseWay::SelectAllDelete, "selectAllDelete"},
    {EraseWay::ShiftHomeBackSpace, "shiftHomeBackSpace"},
    {EraseWay::CtrlBackSpaceFromEnd, "ctrlBackSpace"},
    {EraseWay::CtrlDeleteFromStart, "ctrlDelete"},
    {EraseWay::BackSpaceFromMiddle, "clickMiddleEndBackSpace"},
};

// Sends fixed key sequences; the repeat counts do not depend on the length of the shown text, so
// presses beyond the text's start or end must leave the picker usable.
void erase(QWidget* picker, EraseWay way)
{
    // Clicks one key the given number of times with the same modifiers.
    const auto keys = [picker](Qt::Key key, Qt::KeyboardModifiers modifiers, int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(picker, key, modifiers);
    };
    switch (way) {
    case EraseWay::BackSpaceFromEnd:
        keys(Qt::Key_End, {}, 1);
        keys(Qt::Key_Backspace, {}, 25);
        break;
    case EraseWay::DeleteFromStart:
        keys(Qt::Key_Home, {}, 1);
        keys(Qt::Key_Delete, {}, 25);
        break;
    case EraseWay::SelectAllBackSpace:
        keys(Qt::Key_A, Qt::ControlModifier, 1);
        keys(Qt::Key_Backspace, {}, 1);
        break;
    case EraseWay::SelectAllDelete:
        keys(Qt::Key_A, Qt::ControlModifier, 1);
        keys(Qt::Key_Delete, {}, 1);
        break;
    case EraseWay::ShiftHomeBackSpace:
        keys(Qt::Key_End, {}, 1);
        keys(Qt::Key_Home, Qt::ShiftModifier, 1);
        keys(Qt::Key_Backspace, {}, 1);
        break;
    case EraseWay::CtrlBackSpaceFromEnd:
        keys(Qt::Key_End, {}, 1);
        keys(Qt::Key_Backspace, Qt::ControlModifier, 8);
        break;
    case EraseWay::CtrlDeleteFromStart:
        keys(Qt::Key_Home, {}, 1);
        keys(Qt::Key_Delete, Qt::ControlModifier, 8);
        break;
    case EraseWay::BackSpaceFromMiddle:
        // A click lands inside the text; End, then more BackSpace than there are characters.
        keys(Qt::Key_Home, {}, 1);
        // Four Right presses leave the caret inside the text, where a click would put it, before
        // End moves it to the end.
        keys(Qt::Key_Right, {}, 4);
        keys(Qt::Key_End, {}, 1);
        keys(Qt::Key_Backspace, {}, 40);
        break;
    }
}

class DateErasedAndRetyped
    : public ::testing::TestWithParam<std::tuple<OverSelectedCase, EraseCase>> {
protected:
    void SetUp() override
    {
        // The locale comes from the first tuple element, the retyped case.
        QLocale::setDefault(QLocale(QString::fromLatin1(std::get<0>(GetParam()).locale)));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(DateErasedAndRetyped, theTypedDateIsKept)
{
    const auto& [c, way] = GetParam();
    const QDateTime old(QDate(2020, 7, 9), QTime(8, 5));
    for (const bool notifying : {true, false}) {
        std::unique_ptr<TypedDateTimeEdit> picker(notifying ? new DatePickerNotifyResponder
                                                            : new TypedDateTimeEdit);
        picker->setDisplayFormat(FieldValueText::typingFormat(c.type, QLocale()));
        // Keyboard tracking is off for the notifying picker and on for the plain one, so both the
        // tracked and the untracked way of committing a value are covered.
        picker->setKeyboardTracking(!notifying);
        picker->setDateTime(old);
        picker->show();
        picker->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker.get()));
        picker->setFocus();
        erase(picker.get(), way.way);
        QTest::keyClicks(picker.get(), QString::fromLatin1(c.typed));
        // Return ends the edit, so a picker without keyboard tracking commits the typed text
        // before it is read.
        QTest::keyClick(picker.get(), Qt::Key_Return);
        const std::string shown = picker->text().toStdString();
        // Time cases have a null expected date, so only the time is compared; DateTime falls to
        // the default and compares both.
        switch (c.type) {
        case FieldType::Date:
            EXPECT_EQ(picker->date(), c.expected.date()) << notifying << " " << shown;
            break;
        case FieldType::Time:
            EXPECT_EQ(picker->time(), c.expected.time()) << notifying << " " << shown;
            break;
        default:
            EXPECT_EQ(picker->dateTime(), c.expected) << notifying << " " << shown;
        }
    }
}

// Adds en_GB, fr_FR, unpadded day and month ("5.1.2026") and time-only fields to the first suite's
// cases; 12 cases times 8 ways gives 96 tests.
const OverSelectedCase kRetyped[] = {
    {"en_US", FieldType::Date, "12/24/2025", {QDate(2025, 12, 24), {}}},
    {"en_US", FieldType::Date, "1/5/2026", {QDate(2026, 1, 5), {}}},
    {"de_DE", FieldType::Date, "24.12.2025", {QDate(2025, 12, 24), {}}},
    {"de_DE", FieldType::Date, "5.1.2026", {QDate(2026, 1, 5), {}}},
    {"en_GB", FieldType::Date, "24/12/2025", {QDate(2025, 12, 24), {}}},
    {"fr_FR", FieldType::Date, "24/12/2025", {QDate(2025, 12, 24), {}}},
    {"C", FieldType::Date, "24.12.2025", {QDate(2025, 12, 24), {}}},
    {"en_US", FieldType::DateTime, "12/24/2025 3:45 PM", {QDate(2025, 12, 24), QTime(15, 45)}},
    {"de_DE", FieldType::DateTime, "24.12.2025 15:45", {QDate(2025, 12, 24), QTime(15, 45)}},
    {"fr_FR", FieldType::DateTime, "24/12/2025 15:45", {QDate(2025, 12, 24), QTime(15, 45)}},
    {"en_US", FieldType::Time, "3:45 PM", {{}, QTime(15, 45)}},
    {"de_DE", FieldType::Time, "15:45", {{}, QTime(15, 45)}},
};

INSTANTIATE_TEST_SUITE_P(
    LocalesAndWays, DateErasedAndRetyped,
    ::testing::Combine(::testing::ValuesIn(kRetyped), ::testing::ValuesIn(kEraseWays)),
    [](const ::testing::TestParamInfo<std::tuple<OverSelectedCase, EraseCase>>& info) {
        const OverSelectedCase& c = std::get<0>(info.param);
        std::string typed;
        // Keeps only letters and digits, since test names may not hold '/', '.', ':' or spaces;
        // "12/24/2025 3:45 PM" becomes "12242025345PM". The cast avoids passing a negative char to
        // isalnum.
        for (const char* p = c.typed; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                typed += *p;
        // For example "en_US_12242025_endBackSpace".
        return std::string(c.locale) + "_" + typed + "_" + std::get<1>(info.param).name;
    });

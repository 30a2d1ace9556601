#pragma once

#include "FieldType.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

// How a CSV cell reads as a number, a date, a time or a date and time. The import's preview and
// the database it creates read through these, so that what the preview shows is what is stored.
// Free of widgets; safe on any thread.
namespace CsvValueReader {

// Reads a number as typed in the user's locale; nothing when the text is no number.
using NumberReader = std::function<std::optional<double>(const QString& text)>;
// A decimal reader in the user's locale without group separators. It stands in for the record
// views' number formatter, which replaces it through setNumberReader().
std::optional<double> readLocaleNumber(const QString& text);
void setNumberReader(NumberReader reader);

// Spaces between digit groups ("1 000") are dropped; an exponent ("1e3", "2,5E-2") is read; the
// program's own form (a point, whatever the locale) is read when the locale's reading fails.
std::optional<double> number(const QString& cell, const QLocale& locale = QLocale());
// "2 February 2020", "2 Feb 2020", "2/2/2020" and "02/02/2020" (day first), the locale's short
// and medium forms, and "2020-02-02"; one or two digits for day and month.
std::optional<QDate> date(const QString& cell, const QLocale& locale = QLocale());
// "9:07", "09:07:30" and the locale's short form ("9:07 PM").
std::optional<QTime> time(const QString& cell, const QLocale& locale = QLocale());

// A date and time cell: a date, a time after it, or both (as the program writes them: the date,
// a space, the time; a time alone keeps its leading space).
struct DateTime {
    std::optional<QDate> date;
    std::optional<QTime> time;

    bool operator==(const DateTime& other) const = default;
};
std::optional<DateTime> dateTime(const QString& cell, const QLocale& locale = QLocale());

// Whether a cell that is not empty reads as a value of a field of `type`; every other type
// takes any text.
bool reads(FieldType type, const QString& cell, const QLocale& locale = QLocale());

// The readers above for the many cells of one import, given as their UTF-8 bytes: the locale
// and the number reader are taken once, and cells of ASCII characters are read without making
// a text of each. Every answer is the one the reader above gives for the cell's text.
class CellReader {
public:
    explicit CellReader(const QLocale& locale = QLocale());

    std::optional<double> number(QByteArrayView utf8);
    std::optional<QDate> date(QByteArrayView utf8);
    std::optional<QTime> time(QByteArrayView utf8);
    std::optional<DateTime> dateTime(QByteArrayView utf8);
    bool reads(FieldType type, QByteArrayView utf8);

private:
    QLocale locale_;
    NumberReader reader_;
    QString text_; // reused for the cells given to the number reader
};

} // namespace CsvValueReader

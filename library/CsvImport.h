#pragma once

#include "CsvReader.h"
#include "CsvValueReader.h"

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// What the CSV import sheet does without its widgets: the file read into columns and rows, the
// user's choices (first row as names, main column, names, types), the preview of each record
// converted as it will be stored, and the new database built from it.
class CsvImport {
public:
    using NumberReader = CsvValueReader::NumberReader;
    static std::optional<double> readLocaleNumber(const QString& text);
    static void setNumberReader(NumberReader reader);
    // A cell read by CsvValueReader::number().
    static std::optional<double> readNumber(const QString& text);
    // The number's text as stored and shown: its shortest decimal form.
    static QString numberText(double value);

    // The type pop-up: index 0 small text … 11 choose.
    static const QList<FieldType>& popUpTypes();
    // The pop-up index of a type; the main column shows 0.
    static int popUpIndexOf(FieldType type);

    CsvReader& reader()
    {
        effective_.clear();
        return reader_;
    }
    const CsvReader& reader() const { return reader_; }
    CsvReader::Result read(const QString& path, std::optional<CsvEncoding> encoding);
    // Safe from any thread: the read under way ends at its next piece, and so does every later one.
    void requestStop() { reader_.requestStop(); }
    // Why a file named by a person is not read (NotAFile, TooLarge, NoMemory), naming the file.
    static QString refusalText(const QString& path, CsvReader::Result result, qint64 fileBytes,
                               int readError = 0);

    bool fieldsLabel() const { return fieldsLabel_; }
    void setFieldsLabel(bool on)
    {
        fieldsLabel_ = on;
        effective_.clear();
    }

    int columnCount() const { return int(reader_.structure().size()); }
    // The records to import: every row, but the first when it holds the names.
    int recordCount() const;
    int mainColumn() const;
    // The column's name: its cell of the first row when that row holds the names.
    QString columnName(int column) const;
    bool canRenameColumns() const { return !fieldsLabel_; }
    void setColumnName(int column, const QString& name);
    // The main column cannot be cleared; the previous main column becomes small text.
    void setMainColumn(int column);
    // Not for the main column; an index past the pop-up changes nothing.
    void setColumnPopUpIndex(int column, int index);
    FieldType columnType(int column) const { return reader_.structure().value(column).type; }
    // The type the column is created with: a number, date or time column stays text (with the
    // cells as they are) unless every cell that is not empty reads as one.
    FieldType effectiveType(int column) const;
    // The cell of record `record` (from 0) of `column`, converted as the preview shows it.
    QString previewText(int column, int record) const;
    // A cell longer than this many bytes is previewed by its beginning only.
    static constexpr qsizetype kPreviewBytes = 4096;

    // Everything the creation needs, copied, so that it may run on another thread and never
    // changes what the sheet shows.
    struct Plan {
        QList<CsvColumn> columns;
        CsvRows rows;
        bool fieldsLabel = false;
    };
    Plan plan() const;

    // The field names of a plan: empty names take their column's proposed name and repeated
    // names get " N" (N = 1, 2, …) until each is unique.
    static QStringList fieldNames(const Plan& plan);
    // Builds the bundle `bundlePath` (which must not exist) from the empty database, adds the
    // fields and stores every record, converted row by row as it is stored. On failure the
    // bundle is removed and false answered.
    static bool createDatabase(const Plan& plan, const QString& bundlePath, double nowSeconds);
    // Local-time conversions remembered over one import's cells. Each conversion through
    // QDateTime asks the C library for the zone, which looks at the zone file every time; most
    // days are read from the zone's offset instead, and only those near a change of the offset
    // go through QDateTime. Made on the thread that uses it.
    class LocalTimes {
    public:
        LocalTimes();
        // The day's first second, as QDate::startOfDay() gives it.
        qint64 dayStart(QDate day);
        // The time on the day a time read alone is put on.
        qint64 timeOnly(QTime time);
        // The time on the day, as QDateTime(day, time) gives it; in the hour that comes twice,
        // the later of the two moments, whatever was converted before.
        qint64 moment(QDate day, QTime time);

    private:
        static constexpr int kRunBits = 10;
        static constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
        using DayRun = std::array<qint64, 1 << kRunBits>;
        std::unordered_map<qint64, std::unique_ptr<DayRun>> days_;
        struct RecentRun {
            qint64 run = 0;
            DayRun* days = nullptr;
        };
        std::array<RecentRun, 4> recent_{};
        size_t nextRecent_ = 0;
        // Days near a change of the offset (by Julian day): their times go through QDateTime.
        QSet<qint64> changing_;
        QHash<int, qint64> times_;
    };
    // One cell converted for storing in a field of `type`.
    static QVariant storedValue(FieldType type, const QString& cell, LocalTimes* times = nullptr);
    // The cells of one import converted for the store from their bytes: what storedValue()
    // gives for the cell's text, but a number as the real the store makes of its text, and a
    // date, a time, a date and time or a checkbox as the bytes of the text the store keeps.
    // Made on the thread that uses it.
    class StoredCells {
    public:
        explicit StoredCells(qsizetype columns);
        // The bytes a value points at stay until the next value of the same column.
        QVariant value(FieldType type, qsizetype column, QByteArrayView utf8);

    private:
        CsvValueReader::CellReader cells_;
        LocalTimes times_;
        std::vector<std::array<char, 48>> digits_; // by column
    };

private:
    // Caches effectiveType() of each of `columns`, reading the rows once.
    void findEffectiveTypes(const QList<int>& columns) const;

    CsvReader reader_;
    bool fieldsLabel_ = false;
    // effectiveType() by column and chosen type, for the rows as read.
    mutable QHash<std::pair<int, FieldType>, FieldType> effective_;
};

#pragma once

#include "CsvEncoding.h"
#include "FieldType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// One column of a CSV file as the import proposes it: a name and a field type (0 marks the main
// column; exactly one column has it).
struct CsvColumn {
    QString name;
    FieldType type = FieldType::SmallText;

    bool operator==(const CsvColumn& other) const = default;
};

// Rows of cell texts, kept as the cells' UTF-8 bytes one after the other, so that a large file's
// rows take little more room than the file. A row may hold fewer cells than another: the cells
// past its end are empty. Copies share the cells.
class CsvRows {
public:
    CsvRows() = default;
    CsvRows(std::initializer_list<QStringList> rows);

    qsizetype size() const { return table_ ? qsizetype(table_->rowEnds.size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    qsizetype cellCount(qsizetype row) const;
    // Empty for a cell past the row's end, or a row past the last.
    QByteArrayView utf8(qsizetype row, qsizetype column) const;
    // An empty cell is a null text, as it always was.
    QString cell(qsizetype row, qsizetype column) const;
    QStringList row(qsizetype row) const;
    // Every row with `width` cells at least.
    QList<QStringList> toLists(qsizetype width) const;

    void append(const QStringList& row);
    void clear() { table_.reset(); }

private:
    // The reader writes the cells over the file's own bytes.
    friend class CsvReader;

    struct Table {
        QByteArray bytes;
        std::vector<qsizetype> cellEnds; // in bytes, each cell's end (the next one's start)
        std::vector<qsizetype> rowEnds;  // in cellEnds, one past each row's last cell
    };
    qsizetype firstCell(qsizetype row) const { return row == 0 ? 0 : table_->rowEnds[row - 1]; }

    std::shared_ptr<Table> table_; // shared by copies, changed only while not shared
};

// Reads a CSV or text file into columns and rows of cell texts, with the automatic choice of
// the encoding (by the byte-order mark) and of the separator (the first one of the first
// record). Free of widgets.
//
// Records and cells follow the rules files written by the companion application and by earlier
// versions rely on: a double quote toggles the quoted state wherever it stands, a line break
// outside quotes ends a record and swallows one newline character right after it, and a file
// that ends inside a record ends that record.
class CsvReader {
public:
    // TooManyColumns: a row has more cells than a database has fields (columnsFound() tells
    // how many); TooManyCells: the rows, each made as long as the longest, would take far more
    // memory than the file.
    enum Result {
        Undecodable = 0,
        NoData = 1,
        Unreadable = 2,
        Read = 3,
        TooManyColumns = 4,
        TooManyCells = 5
    };
    enum Separator { Comma = 0, Tab = 1, Semicolon = 2 };

    // Cells longer than this, or holding a newline character, make their column large text.
    static constexpr qsizetype kLargeTextLength = 1024;
    // The fields a database holds: SQLite's 2000 columns of a table, less the record's own three.
    static constexpr qsizetype kMaxColumns = 1997;
    // Cells of the padded rows allowed for each character of the file, beyond a fixed allowance.
    static constexpr qsizetype kCellsPerCharacter = 16;
    static constexpr qsizetype kCellAllowance = 1 << 20;

    // Reads `path` in `encoding` (nothing: the automatic choice). The columns and rows are
    // rebuilt by every read; `separator()` is detected once per file, until the next
    // `forgetSeparator()`.
    Result importCSVFile(const QString& path, std::optional<CsvEncoding> encoding);
    // The encoding the last read used.
    CsvEncoding encodingUsed() const { return encodingUsed_; }

    // The cells of the widest row read, up to the first row past kMaxColumns.
    qsizetype columnsFound() const { return columnsFound_; }

    int separator() const { return separator_; }
    void setSeparator(int separator) { separator_ = separator; }
    bool separatorFound() const { return separatorFound_; }
    void forgetSeparator() { separatorFound_ = false; }

    const QList<CsvColumn>& structure() const { return structure_; }
    QList<CsvColumn>& structure() { return structure_; }
    // The rows read; a row shorter than structure() has empty cells past its end.
    const CsvRows& rows() const { return rows_; }
    // Every row as long as structure(), built on each call.
    QList<QStringList> data() const { return rows_.toLists(structure_.size()); }

    // The records of a decoded text, each with its line break (or a "\n" added at the end).
    static QStringList splitRecords(const QString& text);
    // The rows of one record text; no rows for a separator tag without a character.
    static QList<QStringList> parseCSVString(const QString& text, int separator);
    static bool isNewline(QChar c);
    // 2 (large text) for a cell longer than kLargeTextLength or holding a newline, else 1.
    static FieldType typeForCell(const QString& cell);

private:
    // Reads the records of `utf8` (valid UTF-8) into rows_, the cells written over the bytes.
    Result takeRecords(CsvRows::Table& table, qsizetype characters);
    // False when the row just read makes the rows too wide or too many cells.
    bool takeRow(CsvRows::Table& table, qsizetype firstCell, qsizetype maxCells);

    QList<CsvColumn> structure_;
    CsvRows rows_;
    int separator_ = Comma;
    bool separatorFound_ = false;
    CsvEncoding encodingUsed_ = CsvEncoding::Utf8;
    qsizetype columnsFound_ = 0;
    Result refusal_ = Read;
};

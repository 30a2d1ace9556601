#pragma once

#include "CsvEncoding.h"
#include "FieldType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class OutsideFile;

// One column of a CSV file as the import proposes it: a name and a field type (0 marks the main
// column; exactly one column has it).
struct CsvColumn {
    QString name;
    FieldType type = FieldType::SmallText;

    bool operator==(const CsvColumn& other) const = default;
};

// Rows of cell texts, kept as the cells' UTF-8 bytes one after the other, each followed by a
// byte that UTF-8 never uses, which ends the cell or the row; every 32nd row's start is noted.
// So a large file's rows take no more room than the file, however short its cells. A row may
// hold fewer cells than another: the cells past its end are empty. Copies share the cells. A
// CsvRows remembers the row read last, so that reading a row's cells, or the rows in order,
// costs no search: one object is read by one thread at a time (a copy may go to another).
class CsvRows {
public:
    CsvRows() = default;
    CsvRows(std::initializer_list<QStringList> rows);

    qsizetype size() const { return table_ ? table_->rows : 0; }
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
    void clear()
    {
        table_.reset();
        cursorRow_ = -1;
    }

    // The bytes the rows take, their notes included.
    qsizetype memoryBytes() const;

private:
    // The reader writes the cells as it reads the file.
    friend class CsvReader;

    static constexpr char kCellEnd = char(0xFF);
    static constexpr char kRowEnd = char(0xFE);
    static constexpr qsizetype kRowsPerMark = 32;

    struct Table {
        QByteArray bytes;
        std::vector<qsizetype> marks; // where rows 0, 32, 64 … start
        qsizetype rows = 0;
    };
    // Calls found(i) for each cell or row end byte bytes[i] from `at` on, before `end`, in
    // order, until it answers false.
    template <typename Found>
    static void forEachEnd(const char* bytes, qsizetype at, qsizetype end, Found found);
    // Makes `row` the remembered one; false past the rows.
    bool seek(qsizetype row) const;

    std::shared_ptr<Table> table_; // shared by copies, changed only while not shared
    mutable qsizetype cursorRow_ = -1;
    // The remembered row's cell starts, and one past its last cell's end byte.
    mutable std::vector<qsizetype> cursorCells_;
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
    // NotAFile: a pipe, a device, a folder; TooLarge: larger than kMaxFileBytes (fileBytes()
    // tells how large); NoMemory: this computer could not hold its rows; Stopped: asked to stop.
    enum Result {
        Undecodable = 0,
        NoData = 1,
        Unreadable = 2,
        Read = 3,
        TooManyColumns = 4,
        TooManyCells = 5,
        NotAFile = 6,
        TooLarge = 7,
        NoMemory = 8,
        Stopped = 9
    };
    enum Separator { Comma = 0, Tab = 1, Semicolon = 2 };

    // Cells longer than this, or holding a newline character, make their column large text.
    static constexpr qsizetype kLargeTextLength = 1024;
    // The fields a database holds: SQLite's 2000 columns of a table, less the record's own three.
    static constexpr qsizetype kMaxColumns = 1997;
    // Cells of the padded rows allowed for each byte of the file, beyond a fixed allowance.
    static constexpr qsizetype kCellsPerCharacter = 16;
    static constexpr qsizetype kCellAllowance = 1 << 20;
    // The largest file read; its rows take about as much memory again.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 30;
    static constexpr qsizetype kPieceBytes = 1 << 20;

    CsvReader() = default;
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads `path` in `encoding` (nothing: the automatic choice). The columns and rows are
    // rebuilt by every read; `separator()` is detected once per file, until the next
    // `forgetSeparator()`.
    Result importCSVFile(const QString& path, std::optional<CsvEncoding> encoding);
    // The encoding the last read used.
    CsvEncoding encodingUsed() const { return encodingUsed_; }
    // The size of the file last opened.
    qint64 fileBytes() const { return fileBytes_; }
    // After Unreadable: the system's error number of the failed open or read (0: none known).
    int readError() const { return readError_; }

    // Safe from any thread: the read under way, and every later one, ends with Stopped.
    void requestStop() { stop_.store(true, std::memory_order_relaxed); }
    // Tests read in pieces as small as one byte.
    void setPieceBytes(qsizetype bytes) { pieceBytes_ = std::max<qsizetype>(bytes, 1); }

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
    class RecordScanner;
    Result readPieces(OutsideFile& file, std::optional<CsvEncoding> encoding);
    // False when the row just read (its bytes up to `rowEnd`) makes the rows too wide or too
    // many cells.
    bool takeRow(CsvRows::Table& table, qsizetype rowStart, qsizetype rowEnd, qsizetype maxCells);

    QList<CsvColumn> structure_;
    CsvRows rows_;
    int separator_ = Comma;
    bool separatorFound_ = false;
    CsvEncoding encodingUsed_ = CsvEncoding::Utf8;
    qsizetype columnsFound_ = 0;
    qint64 fileBytes_ = 0;
    int readError_ = 0;
    qsizetype pieceBytes_ = kPieceBytes;
    Result refusal_ = Read;
    std::atomic<bool> stop_{false};
    std::vector<QByteArrayView> rowCells_; // the cells of the row just read
};

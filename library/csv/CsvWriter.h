#pragma once

#include "CsvEncoding.h"

#include "FieldDefinition.h"
#include "RecordDict.h"

#include <QIODevice>
#include <QString>
#include <QVariant>

#include <functional>

// The one definition of the CSV files the program writes: an optional row of labels, "," between
// columns, "\n" after every row, one column per field except pictures and separators. Every
// whole-database export and the export of records write through it. Free of widgets; it may run
// on any thread.
class CsvWriter {
public:
    CsvWriter() = delete;

    enum Result { StoppedAtEncoding = 0, Stopped = 1, CannotOpen = 2, Written = 3 };

    // Asked once per file when a piece has no exact form in the encoding; true goes on with a
    // lossy conversion of that piece and of everything after it.
    using EncodingQuestion = std::function<bool()>;
    // Told now and then how many of the records are written; false stops the writing.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    // Writes `records` in their order, replacing the file's contents once everything is
    // written: a stop or a failure leaves the file as it was (or absent).
    static int createCSVToFile(const QString& path, const FieldStructure& structure,
                               bool hasFieldLabels, bool exportPasswords, const RecordList& records,
                               CsvEncoding encoding,
                               const EncodingQuestion& askUserAboutEncodingError,
                               const Progress& progress = {});

    // Whether a field of that type has a column (pictures and separators have none).
    static bool hasColumn(FieldType type);
    // A label, and a value, as they stand in the file.
    static QString quotedLabel(const QString& label);
    static QString quotedValue(const QString& value);
    // The text a field's value is written as. A missing value, a choice without an item and a
    // type without a text form give an empty text. A check box is "Yes" or "No", whatever its
    // caption; a number its shortest decimal text.
    static QString valueText(const FieldDefinition& field, const QVariant& value,
                             bool exportPasswords);

private:
    static int writeRows(QIODevice& file, const FieldStructure& structure, bool hasFieldLabels,
                         bool exportPasswords, const RecordList& records, CsvEncoding encoding,
                         const EncodingQuestion& askUserAboutEncodingError,
                         const Progress& progress);
};

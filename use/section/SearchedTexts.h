#pragma once

#include "FieldType.h"
#include "RecordDict.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The search of records' texts, read where the records keep them: an ASCII text is matched in
// its UTF-8 bytes without a copy, ignoring ASCII case, and a choice by its item, lower-cased once
// per search. Only what cannot be read in place is kept, lower-cased, per record until the record
// changes: texts with other characters (lower-cased through Qt, as a search text is) and values
// whose text is made from them. A match never spans two fields.
class SearchedTexts {
public:
    struct Field {
        qint64 id = 0;
        FieldType type = FieldType::Main;
        QStringList items;              // of a choice field
        QList<QByteArray> loweredItems; // the same, lower-cased, in UTF-8
    };
    // What a record's text is made of: the fields searched, in order.
    struct Plan {
        QList<Field> fields;
        QList<qint64> ids;
    };

    // What a search found: every position it looked at, or these, in order.
    struct Hits {
        bool all = false;
        std::vector<qsizetype> positions;
    };
    // The positions of `records` whose text holds `needle` (lower-cased, not empty): looks at
    // every position, or only at those in `among` when given. Several threads read at once; the
    // records must not change meanwhile.
    Hits find(const Plan& plan, const RecordList& records, const QString& needle,
              const std::vector<qsizetype>* among);
    // The records at `positions` of `records`, in that order: several threads take their
    // shares of the records at once.
    static RecordList recordsAt(const RecordList& records, const std::vector<qsizetype>& positions);
    // Makes the texts of `records` that cannot be read in place, so that a search need not.
    void prepare(const Plan& plan, const RecordList& records);

    // The kept texts of these records are made again when next needed.
    void forget(qint64 recordId) { kept_.remove(recordId); }
    void clear() { kept_.clear(); }
    // The records with kept texts, and the bytes of those texts.
    qsizetype keptRecords() const { return kept_.size(); }
    qsizetype keptBytes() const;

    // A record's whole searched text: each field's text lower-cased and followed by a NUL, so
    // that only a search text holding a NUL may match across a field's end.
    static std::string joinedText(const Plan& plan, const RecordDict& record,
                                  QList<qsizetype>& offsets);

private:
    QHash<qint64, std::string> kept_;
};

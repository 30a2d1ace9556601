#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>

#include <optional>

class SqlConnection;

// Records of another bundle's records table copied into this one in one statement, rather than
// loaded and added one by one: each row goes under an ID the caller gives, with every value
// stored exactly as the load and an add would have stored it. A row holding a value in a form
// only that road writes the same way (a picture, a creation time of 0, a number kept as text,
// a text that is no plain UTF-8, ...) is left for the caller to add as a record, and so is a
// row that no longer holds what the caller read.
class RecordRowCopy {
public:
    // One field of the target: where its values come from in the source. Both fields are of
    // the same type, with the same items or formula.
    struct Column {
        qint64 fromFieldId = 0;
        qint64 toFieldId = 0;
        FieldType type = FieldType::SmallText;
    };
    // One record of the source, as the caller read it.
    struct Row {
        qint64 fromId = 0;  // its ID in the source
        qint64 toId = 0;    // its ID in the target
        double created = 0; // its times as read: a row that holds others is left out
        double modified = 0;
    };

    // `db`: the target, in no transaction (the copy is one of its own); `columns`: every field of
    // the target, in its order; `rows`: in rising order of their source IDs. The indices into
    // `rows` of the rows left out, or nothing when the copy cannot be made at all (nothing is then
    // copied).
    static std::optional<QList<qsizetype>> copy(SqlConnection& db, const QString& sourceBundle,
                                                const QList<Column>& columns,
                                                const QList<Row>& rows);

    // Where the target holds no record yet and has the source's schema, and the rows keep their
    // IDs and fields and every value as the source holds it, the source's file is copied page by
    // page instead and takes the target's other tables. Tests compare the two roads.
    struct TestHook {
        static void setPageCopy(bool on);
        // How many copies went by the source's file.
        static int pageCopies();
    };
};

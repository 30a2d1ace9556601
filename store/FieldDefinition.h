#pragma once

#include "FieldType.h"

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The options of a field (its FS), by type. Most types keep one value first in a list.
struct LargeTextOptions {
    std::optional<double> overallHeight; // the height the user gave the editor
};
struct DateOptions {
    bool showsNow = false; // the editor has a Now button
};
struct PictureOptions {
    bool keepsFullResolution = true; // a full-resolution copy is kept beside the picture
};
struct CheckboxOptions {
    QString caption; // beside the box; "Yes" when the field has none
};

// One field of a database structure, read from one `fields_table` row.
struct FieldDefinition {
    qint64 id = 0;                    // ID: also the field's `data_table` column and its record key
    QString name;                     // NM: unique in the database
    FieldType type = FieldType::Main; // FT
    QVariant structure;               // FS: a QVariantList or a QVariantMap, by type
    qint64 index = 0;                 // INDX: display position, from 1
    qint64 listViewColumn = 0;        // LVCOL: table column width; 0 default, negative hidden
    qint64 adjacent = 0;              // ADJ: the field shown beside this one; -1 or 0 none

    // The decimal text of the ID: the key of the field's value in a record.
    QString key() const { return QString::number(id); }
    // The back-quoted column name of the field in `data_table`.
    QString columnName() const;

    // The item texts of a choose field.
    QStringList chooseItems() const;
    LargeTextOptions largeTextOptions() const;
    DateOptions dateOptions() const;
    PictureOptions pictureOptions() const;
    CheckboxOptions checkboxOptions() const;

    // The LVCOL after hiding or showing the column: hidden is -|w| (-1 for the default width
    // 0), shown again is |w| (0 for -1), so a column comes back with its old width.
    static qint64 listViewColumnFor(qint64 listViewColumn, bool hidden);

    QVariantMap toMap() const;
    static FieldDefinition fromMap(const QVariantMap& map);

    bool operator==(const FieldDefinition& other) const = default;
};

using FieldStructure = QList<FieldDefinition>;

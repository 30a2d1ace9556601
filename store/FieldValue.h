#pragma once

#include "FieldDefinition.h"

#include <QImage>
#include <QVariant>

// One value of a record to add or to change: the field's definition and the value. The two
// time entries of a record to add carry only FT 12 and 13 in their definition.
struct FieldValue {
    FieldDefinition definition; // RS
    QVariant value;             // RV

    FieldValue() = default;
    FieldValue(FieldDefinition rs, QVariant rv) : definition(std::move(rs)), value(std::move(rv)) {}

    // The creation-time and modification-time entries that end a record to add.
    static FieldValue creationTime(double seconds);
    static FieldValue modificationTime(double seconds);

    // A picture value: [picture] or [picture, full-resolution picture].
    static QVariant pictureValue(const QImage& picture, const QImage& fullResolution = {});
    // The picture at `position` of an image value when it is a list long enough and that
    // element is a picture; a null image otherwise.
    static QImage pictureAt(const QVariant& value, int position);

    QVariantMap toMap() const;
    static FieldValue fromMap(const QVariantMap& map);
};

using RecordValues = QList<FieldValue>;

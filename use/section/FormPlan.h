#pragma once

#include "FieldDefinition.h"

#include <QString>
#include <QVariant>

#include <optional>

// What the Use section decides about its card form beyond the record views' own rules (rows,
// pairs, key chain and label widths live in FormGeometry and CardForm).
namespace FormPlan {

// A check box's structure value as the form keeps it: a list gives way to its first element,
// and {"Caption": "Yes"} stands in for a missing caption. Nothing when the stored value is a
// keyed record already, which is kept as it is.
std::optional<QVariantMap> checkboxStructureToStore(const QVariant& structure);

// The sort field button's title: "Date Created", "Date Modified" or the field's name with line
// breaks made blanks; nothing when no field has that ID.
std::optional<QString> sortTitle(qint64 fieldId, const FieldStructure& structure);

// The texts shown when no record is listed, and the record count.
QString welcomeText(const QString& databaseName);
QString recordCountText(qsizetype count);

} // namespace FormPlan

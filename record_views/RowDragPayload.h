#pragma once

#include <QList>
#include <QMimeData>
#include <QString>

#include <optional>

// The payload of dragged record rows, shared by the card list, the record table and the groups
// bar: the row indexes, in the list's order, under "com.tarsel.cardexo.privateData".
namespace RowDragPayload {

inline const QString kMimeType = QStringLiteral("com.tarsel.cardexo.privateData");

void write(QMimeData& data, const QList<int>& rows);
// The rows, when the data holds rows of a list of `rowCount` and nothing else.
std::optional<QList<int>> read(const QMimeData& data, int rowCount);

} // namespace RowDragPayload

#pragma once

#include <QMimeData>
#include <QString>

#include <optional>

// The payload of a dragged record row, shared by the record table and the groups bar: the
// row index under "com.tarsel.cardexo.privateData".
namespace RowDragPayload {

inline const QString kMimeType = QStringLiteral("com.tarsel.cardexo.privateData");

void write(QMimeData& data, int row);
// The row, when the data holds one that names a row of a list of `rowCount`.
std::optional<int> read(const QMimeData& data, int rowCount);

} // namespace RowDragPayload

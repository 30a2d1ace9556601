#include "RowDragPayload.h"

namespace RowDragPayload {

void write(QMimeData& data, int row)
{
    data.setData(kMimeType, QByteArray::number(row));
}

std::optional<int> read(const QMimeData& data, int rowCount)
{
    if (!data.hasFormat(kMimeType))
        return std::nullopt;
    bool ok = false;
    const int row = data.data(kMimeType).trimmed().toInt(&ok);
    if (!ok || row < 0 || row >= rowCount)
        return std::nullopt;
    return row;
}

} // namespace RowDragPayload

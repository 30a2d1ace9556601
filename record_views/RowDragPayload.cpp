/*
 * Encodes dragged row indexes as comma-separated decimal text under the shared MIME type, and
 * decodes them only when every entry is a valid row.
 */
#include "RowDragPayload.h"

#include <algorithm>

namespace RowDragPayload {

void write(QMimeData& data, const QList<int>& rows)
{
    // Rows are sorted and deduplicated before writing, so {5, 2, 5} is written as "2,5".
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QByteArrayList parts;
    for (int row : std::as_const(sorted))
        parts.append(QByteArray::number(row));
    data.setData(kMimeType, parts.join(','));
}

std::optional<QList<int>> read(const QMimeData& data, int rowCount)
{
    if (!data.hasFormat(kMimeType))
        return std::nullopt;
    const QByteArray payload = data.data(kMimeType).trimmed();
    // No list holds more rows than there are.
    if (payload.isEmpty() || payload.count(',') >= rowCount)
        return std::nullopt;
    QList<int> rows;
    for (const QByteArray& part : payload.split(',')) {
        bool ok = false;
        const int row = part.trimmed().toInt(&ok);
        // One unparsable or out-of-range entry rejects the whole payload.
        if (!ok || row < 0 || row >= rowCount)
            return std::nullopt;
        rows.append(row);
    }
    return rows;
}

} // namespace RowDragPayload

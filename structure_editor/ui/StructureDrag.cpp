/*
 * Encodes drag payloads as "owner:value" text under a MIME type, and decodes them only for the
 * matching owner.
 */
#include "StructureDrag.h"

#include <QMimeData>

#include <atomic>

namespace StructureDrag {

quint64 newOwnerId()
{
    // The counter starts at 1 and is atomic, so each call returns a new id.
    static std::atomic<quint64> next{1};
    return next++;
}

QMimeData* make(const QString& type, quint64 owner, int value)
{
    auto* data = new QMimeData;
    // For example, owner 7 and value 3 give "7:3".
    data->setData(type, QByteArray::number(owner) + ':' + QByteArray::number(value));
    return data;
}

std::optional<int> read(const QMimeData* data, const QString& type, quint64 owner)
{
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    const QList<QByteArray> parts = data->data(type).split(':');
    if (parts.size() != 2)
        return std::nullopt;
    bool ownerOk = false;
    bool valueOk = false;
    const quint64 from = parts.at(0).toULongLong(&ownerOk);
    const int value = parts.at(1).toInt(&valueOk);
    // A bad number or a different owner reads as foreign.
    if (!ownerOk || !valueOk || from != owner)
        return std::nullopt;
    return value;
}

} // namespace StructureDrag

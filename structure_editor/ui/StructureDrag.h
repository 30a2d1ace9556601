#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

// What a drag inside Define Fields carries: plain numbers, never object addresses. A payload
// names the list or section it started in, so a drag from anywhere else (another window's
// section, another list) reads as foreign and is refused.
namespace StructureDrag {

// A palette row dragged into the fields column.
inline const QString kPaletteType = QStringLiteral("application/x-cardexo-palette-index");
// A field's editor dragged within the fields column (its editor key).
inline const QString kFieldType = QStringLiteral("application/x-cardexo-field-key");
// A row of a choose field's items or of a formula, dragged within its own list.
inline const QString kRowType = QStringLiteral("application/x-cardexo-list-row");

// A number unique to one list or section for the run.
quint64 newOwnerId();

QMimeData* make(const QString& type, quint64 owner, int value);
// The value when `data` holds `type` from `owner` and reads as a number, else nothing.
std::optional<int> read(const QMimeData* data, const QString& type, quint64 owner);

} // namespace StructureDrag

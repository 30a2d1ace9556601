#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>

// The field types the user can drag into Define Fields, in palette order; a palette index is
// the row number.
struct PaletteEntry {
    QString icon;  // name of the icon image
    QString title; // shown in the palette; also the new field's default label
    FieldType fieldType = FieldType::Main;
};

namespace FieldPalette {
const QList<PaletteEntry>& entries();
// Null when `index` is not a palette row.
const PaletteEntry* entry(int index);
} // namespace FieldPalette

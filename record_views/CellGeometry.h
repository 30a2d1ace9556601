#pragma once

#include "FieldType.h"

#include <QPointF>
#include <QRectF>

// Where the record table's cells put their text, their buttons and their edit fields, and
// what a click hits. A row with pictures is 70 points high.
namespace CellGeometry {

constexpr int kRowHeight = 70;
// A row is one text line high, with room for a cell's buttons, unless the table shows
// pictures: their thumbnails keep the rows kRowHeight high.
int rowHeight(bool showsPictures, double lineSpacing);

enum class Hit { None, Content, Text, Button, Clear, Now };

// The text cells: plain (fieldType 0-3, 11), phone 18, e-mail 14, link 15, password 17.
QRectF editableRect(FieldType fieldType, const QRectF& cell);
QRectF buttonRect(FieldType fieldType, const QRectF& cell); // null for kinds without a button
Hit hitText(FieldType fieldType, const QRectF& cell, const QPointF& point, bool hasText);
// The frame of a cell's editor: its text's, a date's beside Clear (and Now), a choice's the
// whole cell; at most 30 high, centred.
QRectF editorFrame(FieldType fieldType, const QRectF& cell, bool showsNow);

// Date cells: Now only where it is drawn (a filled cell in a column with the button), Clear
// only when there is a value.
QRectF dateTextRect(const QRectF& cell, bool showsNow);
QRectF nowRect(const QRectF& cell);
QRectF clearRect(const QRectF& cell, bool showsNow);
QRectF dateEditableRect(const QRectF& cell, bool showsNow);
Hit hitDate(const QRectF& cell, const QPointF& point, bool showsNow, bool hasValue);

} // namespace CellGeometry

#include "CellGeometry.h"

#include "FieldType.h"

#include <algorithm>
#include <cmath>

namespace CellGeometry {

namespace {
// How much narrower than the cell the text is, by kind (room for the button).
double textInset(FieldType fieldType)
{
    switch (fieldType) {
    case FieldType::Phone:
    case FieldType::Email:
        return 49;
    case FieldType::Link:
        return 39;
    case FieldType::Password:
        return 37;
    default:
        return 4;
    }
}
} // namespace

int rowHeight(bool showsPictures, double lineSpacing)
{
    return showsPictures ? kRowHeight : std::max(30, int(std::ceil(lineSpacing)) + 12);
}

QRectF editableRect(FieldType fieldType, const QRectF& c)
{
    return {c.x() + 2, c.y() + (c.height() - 50) / 2 - 1, c.width() - textInset(fieldType), 50};
}

QRectF buttonRect(FieldType fieldType, const QRectF& c)
{
    const double x = c.x(), y = c.y(), w = c.width(), h = c.height();
    switch (fieldType) {
    case FieldType::Phone:
        return {x + 2 + w - 45, y + (h - 25) / 2 + 2, 40, 25};
    case FieldType::Email:
        return {x + 2 + w - 45, y + (h - 20) / 2 - 1, 40, 20};
    case FieldType::Link:
        return {x + 2 + w - 35, y + (h - 24) / 2 + 2, 30, 24};
    case FieldType::Password:
        return {x + w - 28, y - 3, 18, h};
    default:
        return {};
    }
}

Hit hitText(FieldType fieldType, const QRectF& c, const QPointF& p, bool hasText)
{
    const double x = c.x(), y = c.y(), w = c.width(), h = c.height();
    QRectF button;
    switch (fieldType) {
    case FieldType::Phone:
    case FieldType::Email:
        button = QRectF(x + w - 45, y + (h - 20) / 2, 40, 20);
        break;
    case FieldType::Link:
        button = QRectF(x + w - 35, y + (h - 20) / 2, 30, 20);
        break;
    case FieldType::Password:
        if (hasText)
            button = QRectF(x + w - 28, y + (h - 20) / 2 - 3, 18, 20);
        break;
    default:
        break;
    }
    if (!button.isNull() && button.contains(p))
        return Hit::Button;
    if (QRectF(x + 2, y + (h - 20) / 2, w - textInset(fieldType), 20).contains(p))
        return Hit::Text;
    return Hit::None;
}

QRectF dateTextRect(const QRectF& c, bool showsNow)
{
    return {c.x() + 2, c.y() + (c.height() - 22) / 2, c.width() - (showsNow ? 103 : 43), 22};
}

QRectF nowRect(const QRectF& c)
{
    return {c.x() + 2 + c.width() - 95, c.y() + (c.height() - 22) / 2 + 2, 63, 18};
}

QRectF clearRect(const QRectF& c, bool showsNow)
{
    return {c.x() + 2 + c.width() - (showsNow ? 22 : 32), c.y() + (c.height() - 22) / 2 + 5, 16,
            13};
}

QRectF dateEditableRect(const QRectF& c, bool showsNow)
{
    return {c.x() + 2, c.y() + (c.height() - 27) / 2 - 3, c.width() - (showsNow ? 103 : 43), 27};
}

Hit hitDate(const QRectF& c, const QPointF& p, bool showsNow, bool hasValue)
{
    if (hasValue && clearRect(c, showsNow).contains(p))
        return Hit::Clear;
    // Now is drawn only in a filled cell; an empty cell has no Now to click.
    if (showsNow && hasValue && nowRect(c).contains(p))
        return Hit::Now;
    if (dateTextRect(c, showsNow).contains(p))
        return Hit::Content;
    return Hit::None;
}

} // namespace CellGeometry

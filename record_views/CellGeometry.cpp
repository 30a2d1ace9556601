/*
 * Plain rectangle arithmetic on a cell rect: where text, buttons, date parts and editor frames
 * sit, and what a point hits. A type's button geometry and text inset come from fieldTypeTraits.
 * Each hit test checks its rectangles in a fixed order, so a point inside two overlapping areas
 * goes to the one tested first.
 */
#include "CellGeometry.h"

#include "FieldType.h"

#include <algorithm>
#include <cmath>

namespace CellGeometry {

namespace {
// The offset is measured from the cell's right edge. A height of 0 or less uses the cell's height.
// The rect is centred vertically, then shifted by down. For example, a cell at x 0 that is 100
// wide, with right 20, gives x 80.
QRectF atRightEnd(const CellButtonRect& at, const QRectF& c)
{
    const double height = at.height > 0 ? at.height : c.height();
    return {c.x() + c.width() - at.right, c.y() + (c.height() - height) / 2 + at.down, at.width,
            height};
}
} // namespace

int rowHeight(bool showsPictures, double lineSpacing)
{
    // For example, a spacing of 17.3 rounds up to 18, plus 12 gives 30; a spacing of 14 gives 26,
    // which is raised to 30. Rows that show pictures are always 70 high.
    return showsPictures ? kRowHeight : std::max(30, int(std::ceil(lineSpacing)) + 12);
}

QRectF editableRect(FieldType fieldType, const QRectF& c)
{
    // The rect is 50 high, centred and then moved 1 up; its width is reduced by the type's text
    // inset.
    return {c.x() + 2, c.y() + (c.height() - 50) / 2 - 1,
            c.width() - fieldTypeTraits(fieldType).cellButton.textInset, 50};
}

QRectF buttonRect(FieldType fieldType, const QRectF& c)
{
    const FieldCellButton& button = fieldTypeTraits(fieldType).cellButton;
    return button.glyph ? atRightEnd(button.drawn, c) : QRectF();
}

Hit hitText(FieldType fieldType, const QRectF& c, const QPointF& p, bool hasText)
{
    const FieldCellButton& button = fieldTypeTraits(fieldType).cellButton;
    // The button is tested before the text, so an overlap counts as Button. It is tested against
    // the hit rect rather than the drawn one. When hitNeedsText is set, the button of an empty
    // cell is never hit.
    if (button.glyph && (hasText || !button.hitNeedsText) && atRightEnd(button.hit, c).contains(p))
        return Hit::Button;
    if (QRectF(c.x() + 2, c.y() + (c.height() - 20) / 2, c.width() - button.textInset, 20)
            .contains(p))
        return Hit::Text;
    return Hit::None;
}

QRectF editorFrame(FieldType fieldType, const QRectF& c, bool showsNow)
{
    QRectF frame;
    switch (fieldTypeTraits(fieldType).editor) {
    case FieldEditorKind::Date:
        frame = dateEditableRect(c, showsNow);
        break;
    case FieldEditorKind::Choice:
        frame = c.adjusted(2, 0, -2, 0);
        break;
    default:
        frame = editableRect(fieldType, c);
        break;
    }
    // The height is capped at 30 and the frame re-centred. For example, editableRect's 50-high
    // rect becomes 30 high, centred in the cell.
    frame.setHeight(std::min(frame.height(), 30.0));
    frame.moveTop(c.y() + (c.height() - frame.height()) / 2);
    return frame;
}

QRectF dateTextRect(const QRectF& c, bool showsNow)
{
    // The text width leaves 103 at the right when Now is shown, 43 when it is not.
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
    // Clear is tested first, so a point where Clear overlaps Now or the text counts as Clear.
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

/*
 * Pure checks and payload helpers for groups-bar drags, kept apart from any widget.
 */
#include "GroupsBarDrags.h"

#include "Plist.h"
#include "RowDragPayload.h"

namespace GroupsBarDrags {

bool acceptsRecordRows(const QMimeData& data, bool fromSameWindow, int index, bool smart)
{
    return fromSameWindow && data.hasFormat(RowDragPayload::kMimeType) && index > 0 && !smart;
}

bool startsGroupDrag(int index, Qt::KeyboardModifiers modifiers)
{
    // The keypad bit is masked off so that Control counts as held alone; Control+Shift does not
    // pass.
    return index > 0 && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool trashesGroup(Qt::KeyboardModifiers modifiers, bool endsInsideBar)
{
    return !endsInsideBar && (modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void writeButtonTitle(QMimeData& data, const QString& title)
{
    data.setData(kButtonMimeType, Plist::toBinary(title));
}

std::optional<QString> readButtonTitle(const QMimeData& data)
{
    if (!data.hasFormat(kButtonMimeType))
        return std::nullopt;
    // The title is stored as a binary property list, and anything other than a string read back
    // gives nothing.
    const std::optional<QVariant> value = Plist::fromBinary(data.data(kButtonMimeType));
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

} // namespace GroupsBarDrags

/*
 * Holds the reorder sheet's entries and moves one of them on a drop. A drag payload carries the
 * row number and a token made from this list's address, so readDrag turns down drags from any
 * other live list.
 */
#include "GroupOrderList.h"

namespace {
// Names the list a drag comes from; another sheet's rows are not ours to move.
const QString kSourceType = QStringLiteral("application/x-cardexo-pgodata-source");
} // namespace

QByteArray GroupOrderList::sourceToken() const
{
    // The token is this object's address in hexadecimal, which differs between lists that exist at
    // the same time.
    return QByteArray::number(quintptr(this), 16);
}

void GroupOrderList::writeDrag(QMimeData& data, int row) const
{
    data.setData(kMimeType, QByteArray::number(row));
    data.setData(kSourceType, sourceToken());
}

std::optional<int> GroupOrderList::readDrag(const QMimeData& data) const
{
    if (!data.hasFormat(kMimeType) || data.data(kSourceType) != sourceToken())
        return std::nullopt;
    bool ok = false;
    const int row = data.data(kMimeType).trimmed().toInt(&ok);
    if (!ok || row < 0 || row >= count())
        return std::nullopt;
    return row;
}

bool GroupOrderList::move(int from, int row)
{
    if (from < 0 || from >= count() || row < 0 || row > count())
        return false;
    const GroupOrderEntry entry = entries_.takeAt(from);
    // `row` is the gap before that row, and taking the entry out first shifts later rows down by
    // one. For example, with A B C D, moving 0 to 3 gives target 2 and the order B C A D.
    const int target = from < row ? row - 1 : row;
    if (target >= count())
        entries_.append(entry);
    else
        entries_.insert(target, entry);
    return true;
}

int GroupOrderList::barIndexAfterReorder(const QList<GroupOrderEntry>& order, int selectedBarIndex)
{
    if (selectedBarIndex <= 0)
        return 0;
    // Bar index i names store position i − 1. The entry holding that old position sits at new
    // index k, which gives bar index k + 1; when no entry holds it, the result is "All" (0).
    for (qsizetype k = 0; k < order.size(); ++k)
        if (order.at(k).position == selectedBarIndex - 1)
            return int(k) + 1;
    return 0;
}

/*
 * A linear search of the direct children by id; the first match wins.
 */
#include "Criterion.h"

int Criterion::childIndex(qint64 childId) const
{
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i).id == childId)
            return i;
    }
    return -1;
}

/*
 * Keeps a burst's search text, starting it afresh on the first key after timeout() and extending
 * it otherwise. It also finds the first name with a case-insensitive prefix match.
 */
#include "TypeAhead.h"

TypeAhead::Step TypeAhead::keyTyped(const QString& characters)
{
    Step step;
    if (idle_) {
        text_ = characters;
        idle_ = false;
        step.startTimer = true;
    } else {
        text_ += characters;
    }
    step.searchText = text_;
    return step;
}

int TypeAhead::firstMatch(const QStringList& names, const QString& text)
{
    const QString wanted = text.toLower();
    for (int i = 0; i < names.size(); ++i) {
        // An empty text matches index 0 whenever the list has a name.
        if (names[i].toLower().startsWith(wanted))
            return i;
    }
    return -1;
}

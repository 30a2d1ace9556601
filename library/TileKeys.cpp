/*
 * Sorts grid key presses into Delete, Return, printable Character or Other. It also runs the
 * type-ahead match, TypeAhead::firstMatch, through Background::run and hands back only an index
 * that was found.
 */
#include "TileKeys.h"

#include "Background.h"
#include "TypeAhead.h"

#include <QKeyEvent>

namespace TileKeys {

Kind classify(const QKeyEvent* event)
{
    const QString characters = event->text();
    const int key = event->key();
    // Backspace counts as Delete too, as does text whose first character has code 127; this test
    // comes before Return and Character.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace ||
        (!characters.isEmpty() && characters.at(0).unicode() == 127))
        return Kind::Delete;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return Kind::Return;
    if (!characters.isEmpty() && characters.at(0).isPrint())
        return Kind::Character;
    return Kind::Other;
}

void searchInBackground(const QStringList& names, const QString& text, QObject* context,
                        std::function<void(int)> select)
{
    // A late result, after the context has gone, selects nothing.
    Background::run(
        context, [names, text] { return TypeAhead::firstMatch(names, text); },
        [select = std::move(select)](int index) {
            if (index >= 0)
                select(index);
        });
}

} // namespace TileKeys

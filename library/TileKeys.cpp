#include "TileKeys.h"

#include "MainThread.h"
#include "TypeAhead.h"

#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>

namespace TileKeys {

Kind classify(const QKeyEvent* event)
{
    const QString characters = event->text();
    const int key = event->key();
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
    const QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, names, text, select = std::move(select)] {
        const int index = TypeAhead::firstMatch(names, text);
        if (index < 0)
            return;
        MainThread::post([guard, index, select] {
            if (guard)
                select(index);
        });
    });
}

} // namespace TileKeys

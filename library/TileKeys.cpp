#include "TileKeys.h"

#include "TypeAhead.h"

#include <QFutureWatcher>
#include <QKeyEvent>
#include <QtConcurrent>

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
    // The watcher lives in the context's thread and goes with it: a late result selects nothing.
    auto* watcher = new QFutureWatcher<int>(context);
    QObject::connect(watcher, &QFutureWatcher<int>::finished, watcher,
                     [watcher, select = std::move(select)] {
                         const int index = watcher->result();
                         watcher->deleteLater();
                         if (index >= 0)
                             select(index);
                     });
    watcher->setFuture(QtConcurrent::run(&TypeAhead::firstMatch, names, text));
}

} // namespace TileKeys

#pragma once

#include <QStringList>

#include <functional>

class QKeyEvent;
class QObject;

// The keys a grid of tiles passes to its owner, and the type-ahead search they start.
namespace TileKeys {

enum class Kind {
    Delete,    // the Delete or Backspace key
    Return,    // Return or Enter
    Character, // a printable character: type-ahead
    Other,
};
Kind classify(const QKeyEvent* event);

// Looks, off the main thread, for the first of `names` that begins with `text` ignoring case;
// when there is one, `select` gets its index on the main thread, while `context` lives. The
// names are a copy taken now: the list itself only changes on the main thread.
void searchInBackground(const QStringList& names, const QString& text, QObject* context,
                        std::function<void(int)> select);

} // namespace TileKeys

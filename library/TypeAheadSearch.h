#pragma once

#include "TypeAhead.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;

// The type-ahead of a grid of tiles: the burst's text and timer, and the searches the keys start.
// Searches run side by side and may finish in any order: only the newest text may select, or the
// match of "c" could land after that of "co".
class TypeAheadSearch : public QObject {
public:
    // `names` gives the tiles' names in display order when a search starts; `select` gets the
    // index of the match on the main thread.
    TypeAheadSearch(std::function<QStringList()> names, std::function<void(int)> select,
                    QObject* parent);

    // A printable key reached the grid: start or extend the burst's text and search for it.
    void keyTyped(const QString& characters);
    // One typed text: search a copy of the names off the main thread, select on it.
    void search(const QString& text);
    // The burst is over: the next key starts a new text.
    void timeout() { typeAhead_.timeout(); }
    const TypeAhead& typeAhead() const { return typeAhead_; }

private:
    std::function<QStringList()> names_;
    std::function<void(int)> select_;
    QTimer* timer_ = nullptr;
    TypeAhead typeAhead_;
    quint64 latestSearch_ = 0;
};

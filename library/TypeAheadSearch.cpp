/*
 * Drives TypeAhead with a single-shot one-second timer, started only on a burst's first key. Each
 * new text starts a background search, and searches are numbered so that only the latest may
 * select.
 */
#include "TypeAheadSearch.h"

#include "TileKeys.h"

#include <QTimer>

TypeAheadSearch::TypeAheadSearch(std::function<QStringList()> names,
                                 std::function<void(int)> select, QObject* parent)
    : QObject(parent), names_(std::move(names)), select_(std::move(select)),
      timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setInterval(TypeAhead::kBurstMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] { timeout(); });
}

void TypeAheadSearch::keyTyped(const QString& characters)
{
    const TypeAhead::Step step = typeAhead_.keyTyped(characters);
    if (step.startTimer)
        timer_->start();
    search(step.searchText);
}

void TypeAheadSearch::search(const QString& text)
{
    const quint64 search = ++latestSearch_;
    TileKeys::searchInBackground(names_(), text, this, [this, search](int index) {
        // Example: "c" and then "co" are searches 1 and 2. If search 1 finishes last, it is
        // dropped; if search 2 finds nothing, nothing is selected.
        if (search == latestSearch_)
            select_(index);
    });
}

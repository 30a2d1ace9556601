#pragma once

#include "WorkPools.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

// Work off the main thread whose result comes back: `work` runs on the shared pool (sharedPool) and
// `then` gets its result on `context`'s thread afterwards, unless `context` has gone by then; the
// result is then dropped, as a signal to a deleted object is. `work` must hold nothing `context`
// owns: it may still run after `context` has gone. The returned future lets the caller wait for
// the work when its context goes, or ask whether it is done.
namespace Background {

template <typename Work, typename Then>
auto run(QObject* context, Work&& work, Then&& then) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, then = std::forward<Then>(then)]() mutable {
                         watcher->deleteLater();
                         // `then` may delete the context and with it this lambda: run a copy.
                         auto done = then;
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->result());
                     });
    QFuture<Result> future = QtConcurrent::run(sharedPool(), std::forward<Work>(work));
    watcher->setFuture(future);
    return future;
}

} // namespace Background

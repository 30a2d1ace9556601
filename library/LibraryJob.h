#pragma once

#include "ProgressSheet.h"

#include "QuitRefusalRegistry.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <functional>

// The library's longer jobs (copies of whole bundles, CSV files): the work runs on a worker
// thread under a progress sheet, quitting is refused meanwhile, and the window keeps drawing.
// The caller gets the job's result when the sheet has ended.
namespace LibraryJob {

// The pause before a successful job's sheet ends, so that a quick job is still seen.
int finishPause();
void setFinishPause(int milliseconds); // tests: 0

// Runs `job` on a worker thread and answers its result; the caller's events go on meanwhile.
template <typename Result> Result await(std::function<Result()> job)
{
    QEventLoop loop;
    QFutureWatcher<Result> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(job)));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

// As await(), under a progress sheet on `window`, with quitting refused.
template <typename Result>
Result run(const QString& messageText, const QString& informativeText, QWidget* window,
           std::function<Result()> job, std::function<bool(const Result&)> succeeded = {})
{
    QuitRefusalRegistry::Job busy(messageText);
    QPointer<ProgressSheet> sheet = new ProgressSheet(messageText, informativeText, window);
    sheet->begin();
    const Result result = await<Result>(std::move(job));
    if (finishPause() > 0 && (!succeeded || succeeded(result))) {
        QEventLoop loop;
        QTimer::singleShot(finishPause(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (sheet)
        sheet->end();
    return result;
}

} // namespace LibraryJob

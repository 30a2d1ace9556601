/*
 * Carries out the job helpers declared in the header: a shared finish pause, the start and end of
 * a job's progress sheet and quit refusal, and progress reports. begin() refuses quitting and
 * shows the sheet, and end() closes both and runs the continuation. Progress::report() updates the
 * sheet on the main thread.
 */
#include "LibraryJob.h"

#include <QTimer>

#include <atomic>

namespace {
// Atomic so it can be read and set from any thread without a race; the default is 1000 ms.
std::atomic<int> finishPauseMs{1000};
}

namespace LibraryJob {

int finishPause()
{
    return finishPauseMs.load();
}

void setFinishPause(int milliseconds)
{
    finishPauseMs.store(milliseconds);
}

namespace detail {

std::shared_ptr<Busy> begin(QObject* context, const QString& messageText,
                            const QString& informativeText, QWidget* window)
{
    auto busy = std::make_shared<Busy>();
    // The refusal lives until end() resets it, so quitting stays refused for the whole job.
    busy->refusal.emplace(messageText);
    auto* sheet = new ProgressSheet(messageText, informativeText, window);
    busy->sheet = sheet;
    // A context that goes drops the result, and no one would end the sheet then.
    QObject::connect(context, &QObject::destroyed, sheet, &ProgressSheet::end);
    sheet->begin();
    return busy;
}

void end(QObject* context, const std::shared_ptr<Busy>& busy, bool succeeded,
         std::function<void()> then)
{
    const auto finish = [busy, then = std::move(then)] {
        if (busy->sheet)
            busy->sheet->end();
        busy->refusal.reset();
        then();
    };
    // The timer is tied to `context`, so if `context` goes during the pause, `finish` never runs
    // and the destroyed connection ends the sheet instead.
    if (succeeded && finishPause() > 0)
        QTimer::singleShot(finishPause(), context, finish);
    else
        finish();
}

} // namespace detail

void Progress::report(qint64 done, qint64 total, const QString& informativeText) const
{
    steps_.report([busy = busy_, done, total, informativeText] {
        if (!busy->sheet)
            return;
        // Only the first report offers Stop; later ones just move the progress.
        if (!busy->stopOffered) {
            busy->stopOffered = true;
            // Weak: the sheet holds this, and must not hold the job's refusal.
            busy->sheet->offerStop([weak = std::weak_ptr<detail::Busy>(busy)] {
                if (const std::shared_ptr<detail::Busy> running = weak.lock())
                    running->run.stop();
            });
        }
        busy->sheet->setProgress(done, total, informativeText);
    });
}

} // namespace LibraryJob

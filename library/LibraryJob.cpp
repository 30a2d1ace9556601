#include "LibraryJob.h"

#include "MainThread.h"

#include <atomic>

namespace {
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

void pauseBeforeEnd()
{
    if (finishPause() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(finishPause(), &loop, &QEventLoop::quit);
    loop.exec();
}

Progress::Progress(ProgressSheet* sheet) : state_(std::make_shared<State>())
{
    state_->sheet = sheet;
}

void Progress::report(qint64 done, qint64 total, const QString& informativeText) const
{
    MainThread::post([state = state_, done, total, informativeText] {
        if (!state->sheet)
            return;
        if (!state->stopOffered) {
            state->stopOffered = true;
            state->sheet->offerStop([state] { state->stop.store(true); });
        }
        state->sheet->setProgress(done, total, informativeText);
    });
}

} // namespace LibraryJob

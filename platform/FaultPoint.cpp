/*
 * Keeps fault-injection state in process-wide atomics: arm() sets the target step, done() counts
 * each step and exits or freezes at the target, and tripped() and allows() refuse later steps. A
 * mutex guards the recorder and waypoint callbacks, and an atomic flag lets note() skip the lock
 * when no recorder is set.
 */
#include "FaultPoint.h"

#include <QMutex>
#include <QtGlobal>

#include <atomic>

#include <cerrno>

#include <unistd.h>

namespace {

std::atomic<int> armedAt{-1}; // -1: not armed; 0: counting only
std::atomic<int> counted{0};
std::atomic<bool> exitMode{false};
std::atomic<int> flushError{0};

QMutex recorderMutex;
FaultPoint::Recorder recorder;
std::atomic<bool> recording{false};

} // namespace

namespace FaultPoint {

void arm(int afterSteps, Mode mode)
{
    counted = 0;
    exitMode = mode == Mode::Exit;
    // A negative count is treated as 0, which only counts.
    armedAt = afterSteps < 0 ? 0 : afterSteps;
}

void disarm()
{
    armedAt = -1;
    counted = 0;
}

void armFromEnvironment()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("CARDEXO_FAULT_AFTER", &ok);
    // Zero, negative or unparsable values leave it unarmed.
    if (ok && n > 0)
        arm(n, Mode::Exit);
}

int steps()
{
    return counted;
}

bool tripped()
{
    const int at = armedAt;
    return at > 0 && counted >= at;
}

bool allows()
{
    return !tripped();
}

bool done()
{
    const int at = armedAt;
    if (at < 0)
        return true;
    // With arm(3) the first two steps answer true; the third exits with 86 in Exit mode or answers
    // false, as does every later step.
    const int now = ++counted;
    if (at == 0 || now < at)
        return true;
    if (exitMode)
        ::_exit(86);
    return false;
}

static std::function<void(const char*)> waypoint;

void setWaypoint(std::function<void(const char*)> onReached)
{
    const QMutexLocker lock(&recorderMutex);
    waypoint = std::move(onReached);
}

void reached(const char* moment)
{
    std::function<void(const char*)> onReached;
    {
        const QMutexLocker lock(&recorderMutex);
        // Copied under the lock and called outside it, so the callback may itself call
        // setWaypoint.
        onReached = waypoint;
    }
    if (onReached)
        onReached(moment);
}

int flush(int fd)
{
    // The injected error is put in errno so callers handle it as a failed fsync.
    if (const int error = flushError; error != 0) {
        errno = error;
        return -1;
    }
    return ::fsync(fd);
}

void failFlushes(int error)
{
    flushError = error;
}

void setRecorder(Recorder r)
{
    const QMutexLocker lock(&recorderMutex);
    recorder = std::move(r);
    recording = bool(recorder);
}

void note(Event event, const QString& path, const QString& other)
{
    if (!recording)
        return;
    // Checked again under the lock, since the recorder may have been cleared after the flag was
    // read.
    const QMutexLocker lock(&recorderMutex);
    if (recorder)
        recorder(event, path, other);
}

} // namespace FaultPoint

#pragma once

#include <QString>

#include <functional>
#include <utility>

// A test-only stand-in for the process ending at a chosen moment of a run. Every file write,
// rename or removal that a copy makes (and every change a copy makes on the other side) is one
// step; once armed, the run ends after its N-th step. In `Exit` mode the process ends there with
// _exit(), as a kill would end it. In `Freeze` mode the process goes on but every later step is
// refused, so the files stay exactly as a kill would leave them; the test then starts again in
// the same process with disarm().
//
// Without arming nothing is counted or refused. Setting CARDEXO_FAULT_AFTER=N in the program's
// environment arms `Exit` mode at N when it starts (armFromEnvironment).
namespace FaultPoint {

enum class Mode { Freeze, Exit };

// The run ends after the `afterSteps`-th step from now; 0 only counts the steps.
void arm(int afterSteps, Mode mode = Mode::Freeze);
void disarm();
// Arms Exit mode from CARDEXO_FAULT_AFTER when it holds a positive number.
void armFromEnvironment();

// The steps counted since arm().
int steps();
// True once the armed step has passed (Freeze mode): the run must stop touching anything.
bool tripped();

// Asked before a step: false once the process counts as ended.
bool allows();
// Told after a step took effect. Answers false when that was the last step the process makes.
bool done();

// Runs one step: nothing once tripped, else `step()` and counts it when it succeeded. False
// when the step failed or was the last the process makes.
template <class Step> bool step(Step&& step)
{
    if (!allows())
        return false;
    const bool ok = std::forward<Step>(step)();
    if (!ok)
        return false;
    return done();
}

// What a step did to the disk, told to a recorder that a test sets to replay the run as a power
// cut would leave it. Written: a file was written whole under `path` (its bytes are on the disk
// only once flushed). FlushedFile, FlushedFolder: `path` and its entries are on the disk.
// FlushedAll: everything on the file system holding `path` is. Renamed: `path` to `other`.
// Removed: the file or folder `path` with all it held. MadeFolder: the empty folder `path`.
// Exchanged: `path` and `other` traded places in one step.
enum class Event {
    Written,
    FlushedFile,
    FlushedFolder,
    FlushedAll,
    Renamed,
    Removed,
    MadeFolder,
    Exchanged,
};

using Recorder = std::function<void(Event, const QString& path, const QString& other)>;

// A test may run something of its own at a named moment of a run (`onReached`), on the run's
// thread, before the run goes on.
void setWaypoint(std::function<void(const char* moment)> onReached);
void reached(const char* moment);
// A flush to the disk (fsync) as the copies make it. A test may have every flush fail with the
// system's `error` from now on, as a disk that reports a lost write does; 0 ends that.
int flush(int fd);
void failFlushes(int error);

// Steps are told to `recorder` from whichever thread makes them; none is told without one.
void setRecorder(Recorder recorder);
void note(Event event, const QString& path, const QString& other = {});

} // namespace FaultPoint

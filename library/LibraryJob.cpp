#include "LibraryJob.h"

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

} // namespace LibraryJob

#include "FaultPoint.h"

#include <QtGlobal>

#include <atomic>

#include <unistd.h>

namespace {

std::atomic<int> armedAt{-1}; // -1: not armed; 0: counting only
std::atomic<int> counted{0};
std::atomic<bool> exitMode{false};

} // namespace

namespace FaultPoint {

void arm(int afterSteps, Mode mode)
{
    counted = 0;
    exitMode = mode == Mode::Exit;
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
    const int now = ++counted;
    if (at == 0 || now < at)
        return true;
    if (exitMode)
        ::_exit(86);
    return false;
}

} // namespace FaultPoint

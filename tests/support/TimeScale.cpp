#include "TimeScale.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace testsupport {

namespace {

// The machine's load over all its processors: a wait on a busy machine gets as much longer as
// the processors it would have had alone are shared.
double machineScale()
{
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return 1;
    return std::max(1.0, load / double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))));
}

} // namespace

double timeScale()
{
    static const double scale = [] {
        bool ok = false;
        const double set = qEnvironmentVariable("CARDEXO_TEST_TIME_SCALE").toDouble(&ok);
        return std::clamp(ok ? set : machineScale(), 1.0, 20.0);
    }();
    return scale;
}

int scaled(int ms)
{
    return int(std::lround(ms * timeScale()));
}

} // namespace testsupport

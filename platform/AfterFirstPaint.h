#pragma once

#include <functional>

// Work that can wait until the program's first window has painted, so that it does not hold up
// that paint.
namespace AfterFirstPaint {

// How long the work waits at most: a window the window manager never maps (one that starts at
// the same moment) never paints, and the work must run all the same.
inline constexpr int kLongestWaitMs = 3000;

// How often held work asks whether the program is still busy.
inline constexpr int kBusyPollMs = 100;

// Whether work waits on while the program says it is busy (holdWhile).
enum class Hold { WhileBusy, Never };

// Runs `work` once on the main thread, after the first paint of any window has reached the
// screen, or after kLongestWaitMs without one. Needs the application object.
void run(std::function<void()> work, Hold hold = Hold::WhileBusy);

// From then on, work whose time has come waits while `busy` answers true (windows reopened at
// start still reading their records, say), asking every kBusyPollMs; it runs one tick after the
// first answer of false, so that what the busy work handed over is drawn first. Work that
// something may need before then runs with Hold::Never. Main thread.
void holdWhile(std::function<bool()> busy);

} // namespace AfterFirstPaint

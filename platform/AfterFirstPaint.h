#pragma once

#include <functional>

// Work that can wait until the program's first window has painted, so that it does not hold up
// that paint.
namespace AfterFirstPaint {

// How long the work waits at most: a window the window manager never maps (one that starts at
// the same moment) never paints, and the work must run all the same.
inline constexpr int kLongestWaitMs = 3000;

// Runs `work` once on the main thread, after the first paint of any window has reached the
// screen, or after kLongestWaitMs without one. Needs the application object.
void run(std::function<void()> work);

} // namespace AfterFirstPaint

#pragma once

#include <functional>

// Work that can wait until the program's first window has painted, so that it does not hold up
// that paint.
namespace AfterFirstPaint {

// Runs `work` once on the main thread, after the first paint of any window has reached the
// screen. Needs the application object.
void run(std::function<void()> work);

} // namespace AfterFirstPaint

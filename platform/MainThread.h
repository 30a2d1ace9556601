#pragma once

#include <functional>

// Hand-off of work to the main (GUI) thread.
namespace MainThread {

bool isCurrent();
// Runs `job` on the main thread and returns when it has finished. Runs inline when called on the
// main thread, so it never deadlocks there.
void runAndWait(const std::function<void()>& job);
// Queues `job` on the main thread's event loop and returns at once.
void post(std::function<void()> job);

} // namespace MainThread

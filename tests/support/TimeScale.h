#pragma once

namespace testsupport {

// How many times longer than on an idle machine a wait may take: CARDEXO_TEST_TIME_SCALE (the
// runners set it from the machine's processors and load), or else this process's own reading of
// them when it starts; at least 1.
double timeScale();
// `ms` times timeScale().
int scaled(int ms);

} // namespace testsupport

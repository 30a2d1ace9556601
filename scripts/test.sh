#!/usr/bin/env bash
# Installs what is missing, the test tools included, builds everything and runs every test.
# Arguments go to CMake's configure step (CI adds -DCARDEXO_WERROR=ON). CARDEXO_TEST_SCENARIOS=0
# leaves the end-to-end scenarios out (CI runs them on the sanitizer build instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh --tests
# The tests and benchmarks are built whatever an earlier scripts/run.sh chose.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARDEXO_BUILD_TESTS=ON -DCARDEXO_BUILD_BENCH=ON "$@" >/dev/null
cmake --build build
jobs=$(nproc)
# A process of its own costs a test case about a fifth of a second before it starts, as long as
# many cases take: each test program runs in shards of cases instead, and a case that fails there
# runs again in a process of its own, which decides (`ctest --test-dir build` runs every case so).
# The shards wait on disks, servers and other processes about half their time: two a core.
# Every time limit, the tests' own waits included, grows with the machine's load as the run
# starts (CARDEXO_TEST_TIME_SCALE, which the test programs read).
CARDEXO_TEST_TIME_SCALE=$(python3 scripts/run-test-programs.py --time-scale "$((jobs * 2))")
export CARDEXO_TEST_TIME_SCALE
status=0
python3 scripts/run-test-programs.py build "$((jobs * 2))" e2e 900 || status=1
if [ "${CARDEXO_TEST_SCENARIOS:-1}" != 0 ]; then
  timeout=$(python3 -c "print(round(300 * $CARDEXO_TEST_TIME_SCALE))")
  ctest --test-dir build -j "$jobs" -L e2e --output-on-failure --timeout "$timeout" || status=1
fi
exit $status

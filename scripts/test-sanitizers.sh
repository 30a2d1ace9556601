#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ and runs them there; any report fails its test.
#   bash scripts/test-sanitizers.sh              the tests that drive widgets and the scenarios
#   bash scripts/test-sanitizers.sh --scenarios  the end-to-end scenarios only (CI's run)
#   bash scripts/test-sanitizers.sh --all        every test
# Arguments after the first go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scope=widgets
case "${1:-}" in
--all) scope=all && shift ;;
--scenarios) scope=scenarios && shift ;;
esac
bash scripts/setup-deps.sh --tests
# A folder configured for another compiler starts afresh: CMake would drop the options below.
if [ -f build-sanitize/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-sanitize/CMakeCache.txt; then
  rm -rf build-sanitize/CMakeCache.txt build-sanitize/CMakeFiles
fi
# Clang compiles the instrumented code in about half the processor time GCC takes; -O0 a third
# faster than -O1, and the sanitizers check the same; -g1 gives the reports their source lines.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DCARDEXO_SANITIZE=ON -DCARDEXO_BUILD_BENCH=OFF "$@" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The instrumented program is slower: the scenarios wait longer before they give up.
export CARDEXO_E2E_TIMEOUT_SCALE=${CARDEXO_E2E_TIMEOUT_SCALE:-3}
jobs=$(nproc)
if [ "$scope" = all ]; then
  cmake --build build-sanitize
  # A process per case would take hours here: the test programs run in shards, and the
  # scenarios as below.
  status=0
  python3 scripts/run-test-programs.py build-sanitize "$jobs" e2e || status=1
  ctest --test-dir build-sanitize -j "$((jobs * 2))" --output-on-failure --timeout 600 -L e2e || status=1
  exit $status
elif [ "$scope" = scenarios ]; then
  # Only the program is built; the scenarios mostly wait on the display, so two run per core.
  cmake --build build-sanitize --target cardexo
  ctest --test-dir build-sanitize -j "$((jobs * 2))" --output-on-failure --timeout 600 -L e2e
else
  cmake --build build-sanitize --target cardexo_sanitizer_suite
  ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 600 -L 'widgets|e2e'
fi

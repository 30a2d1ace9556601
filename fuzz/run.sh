#!/usr/bin/env bash
# Fuzzes one target for real: fuzz/run.sh TARGET SECONDS [libFuzzer options...]
# Builds with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/
# (apart from the normal build). New inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/findings/; copy a finding into fuzz/corpus/TARGET once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]" >&2
  echo "targets: $(cd fuzz/corpus && echo *)" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
[ -d "fuzz/corpus/$target" ] || { echo "no target $target" >&2; exit 2; }
command -v clang++ >/dev/null || { echo "fuzzing needs clang (apt-get install clang)" >&2; exit 1; }

sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCARDEXO_FUZZ=ON -DCARDEXO_BUILD_TESTS=OFF -DCARDEXO_BUILD_BENCH=OFF -DCARDEXO_PCH=OFF \
  "-DCMAKE_C_FLAGS=$sanitize" "-DCMAKE_CXX_FLAGS=$sanitize -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz --target "fuzz_$target" -j "${FUZZ_BUILD_JOBS:-3}"

mkdir -p "build-fuzz/corpus/$target" build-fuzz/findings
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The per-input time-out is wall time: generous, so that a busy machine does not pass for a hang.
exec "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
  -max_len=65536 -artifact_prefix="build-fuzz/findings/$target-" "$@" \
  "build-fuzz/corpus/$target" "fuzz/corpus/$target"

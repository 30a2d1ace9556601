#!/usr/bin/env bash
# Installs what building and running need, builds Cardexo and starts it. It changes nothing else
# on the system: the test tools come with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Checking the packages Cardexo needs (installing any that are missing)…"
bash scripts/setup-deps.sh
# A first configure leaves the tests and benchmarks out, whose libraries only scripts/test.sh
# installs; a build folder configured before keeps its choice.
options=()
[ -f build/CMakeCache.txt ] || options=(-DCARDEXO_BUILD_TESTS=OFF -DCARDEXO_BUILD_BENCH=OFF)
echo "Configuring the build in build/…"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
echo "Building Cardexo (the first build takes a few minutes)…"
cmake --build build --target cardexo
echo "Starting Cardexo."
exec ./build/app/cardexo "$@"

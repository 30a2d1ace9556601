#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Arguments go to CMake's
# configure step (CI adds -DCARDEXO_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build
jobs=$(nproc)
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

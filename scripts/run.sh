#!/usr/bin/env bash
# Installs what is missing, builds Cardexo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target cardexo
exec ./build/app/cardexo "$@"

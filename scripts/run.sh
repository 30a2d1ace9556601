#!/usr/bin/env bash
# Installs what is missing, builds Cardexo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Checking the packages Cardexo needs (installing any that are missing)…"
bash scripts/setup-deps.sh
echo "Configuring the build in build/…"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
echo "Building Cardexo (the first build takes a few minutes)…"
cmake --build build --target cardexo
echo "Starting Cardexo."
exec ./build/app/cardexo "$@"

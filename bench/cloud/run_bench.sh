#!/bin/bash
# Dropbox transfers against the fake Dropbox beside curl, and the cloud-drive backup beside
# cp -r, in a temporary home. Usage: run_bench.sh BUILD_DIR [BIG_FILE_MB] [LIBRARY_MB] [transfers]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_bench.sh BUILD_DIR [BIG_FILE_MB] [LIBRARY_MB] [transfers]}
home=$(mktemp -d /tmp/cardexo-cloud-home-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/.runtime" TMPDIR="$home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/bench/cloud/cloud_bench" "${2:-100}" "${3:-1024}" ${4:+"$4"}

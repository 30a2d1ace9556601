#!/bin/bash
# The backups on this computer and of the device beside cp -r and curl, in a temporary home.
# Usage: run_backup_bench.sh BUILD_DIR [BUNDLES] [LIBRARY_MB] [DEVICE_PICTURES]
set -euo pipefail
. "$(dirname "$0")/../support/pinned.sh"
build=${1:?usage: run_backup_bench.sh BUILD_DIR [BUNDLES] [LIBRARY_MB] [DEVICE_PICTURES]}
home=$(mktemp -d /tmp/cardexo-backup-home-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/.runtime" TMPDIR="$home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/bench/device_sync/device_sync_backup_bench" "${2:-200}" "${3:-1024}" "${4:-100}"

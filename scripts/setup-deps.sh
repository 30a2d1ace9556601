#!/usr/bin/env bash
# Installs the Debian packages that building and running Cardexo need. Safe to run again.
#   bash scripts/setup-deps.sh            what the build and the program need, nothing else
#   bash scripts/setup-deps.sh --tests    and the test tools (scripts/test.sh)
#   --dry-run                             prints what it would do and changes nothing
# It installs packages and nothing more: it starts, stops or enables no service and writes to no
# system folder itself. The test servers (vsftpd, proftpd, avahi-daemon) and avahi-publish, whose
# package pulls in avahi-daemon, are unpacked into the test tools folder below instead of
# installed, so that none of them becomes a service, and the tests' locale is made there too.
set -euo pipefail

tests=0
dry_run=0
for arg in "$@"; do
  case "$arg" in
  --tests) tests=1 ;;
  --dry-run) dry_run=1 ;;
  *)
    echo "usage: $0 [--tests] [--dry-run]" >&2
    exit 2
    ;;
  esac
done

packages=(
  build-essential cmake pkg-config ninja-build lld
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  libsqlite3-dev libtiff-dev libarchive-dev libavahi-client-dev
  qtkeychain-qt6-dev
  xdg-utils # opens web pages and hands mail to the desktop's mail program
)
test_packages=(
  clang # CI compiles each header on its own with it; fuzz/run.sh builds with it
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib curl sqlite3
  libwrap0 libpam0g libcap2 # the unpacked vsftpd's
  libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 # the unpacked proftpd's
  libavahi-core7 libdaemon0 dbus-daemon iproute2 util-linux # the unpacked avahi-daemon's
  libgdbm6 # the unpacked avahi-publish's
  locales # the definitions the tests' locale is made from
  xvfb openbox xdotool x11-utils imagemagick # the end-to-end scenarios: window manager, XTest input, screenshots
  poppler-utils # pdfinfo, pdftotext and pdftoppm read the printed PDF files in the tests
  desktop-file-utils shared-mime-info libglib2.0-bin appstream # checks of the installed tree
)
[ "$tests" = 1 ] && packages+=("${test_packages[@]}")

# Where the test servers and the tests' locale go: the user's own cache, never a system folder.
# The build reads the same place (tests/CMakeLists.txt).
tools_dir=${CARDEXO_TEST_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/cardexo-test}

run() {
  if [ "$dry_run" = 1 ]; then
    echo "would run: $*"
  else
    "$@"
  fi
}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# A dry run names every package it looks after, installed or not.
missing=()
for p in "${packages[@]}"; do
  if [ "$dry_run" = 1 ] || ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  run "${sudo_cmd[@]}" apt-get update -qq
  run "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$tests" = 1 ] || exit 0

# The servers the tests start on 127.0.0.1, each unpacked from its package into a folder of its
# own: installed, vsftpd and avahi-daemon would run as services of the system, and proftpd's
# package conflicts with vsftpd's.
unpack() {
  local package=$1 program=$2
  [ "$dry_run" = 1 ] || [ ! -x "$tools_dir/$package/$program" ] || return 0
  local deb_dir=TEMPORARY_FOLDER
  [ "$dry_run" = 1 ] || { deb_dir=$(mktemp -d) && chmod 777 "$deb_dir"; } # apt-get download writes as _apt
  run bash -c "cd '$deb_dir' && apt-get download -qq '$package'"
  run rm -rf "$tools_dir/$package"
  run mkdir -p "$tools_dir/$package"
  run bash -c "dpkg-deb -x '$deb_dir'/${package}_*.deb '$tools_dir/$package'"
  [ "$dry_run" = 1 ] || rm -rf "$deb_dir"
}
unpack vsftpd usr/sbin/vsftpd
unpack proftpd-core usr/sbin/proftpd
unpack avahi-daemon usr/sbin/avahi-daemon
unpack avahi-utils usr/bin/avahi-publish

# Some tests run under a comma-decimal locale: made in the tools folder, which they name in
# LOCPATH, rather than generated for the whole system.
if [ "$dry_run" = 1 ] || [ ! -d "$tools_dir/locale/de_DE.UTF-8" ]; then
  run mkdir -p "$tools_dir/locale"
  # localedef exits with 1 over warnings it has written the locale despite.
  run localedef -i de_DE -f UTF-8 "$tools_dir/locale/de_DE.UTF-8" || [ -d "$tools_dir/locale/de_DE.UTF-8" ]
fi

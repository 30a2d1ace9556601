#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang-format lld
  clang # CI compiles each header on its own with it; fuzz/run.sh builds with it
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  libsqlite3-dev sqlite3 libssl-dev libtiff-dev libarchive-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pyftpdlib vsftpd curl
  qtkeychain-qt6-dev
  libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 # proftpd-core's, unpacked below
  libavahi-client-dev avahi-daemon avahi-utils
  locales xdg-utils xvfb
  openbox xdotool x11-utils imagemagick # the end-to-end scenarios: window manager, XTest input, screenshots
  poppler-utils # pdfinfo, pdftotext and pdftoppm read the printed PDF files in the tests
  desktop-file-utils shared-mime-info libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# proftpd is a third FTP server for the tests. Its package conflicts with vsftpd's, so it is
# unpacked into a folder of its own: no service, only the tests start it, on 127.0.0.1.
proftpd_dir=/opt/cardexo-test/proftpd
if [ ! -x "$proftpd_dir/usr/sbin/proftpd" ]; then
  deb_dir=$(mktemp -d)
  chmod 777 "$deb_dir"
  (cd "$deb_dir" && apt-get download -qq proftpd-core)
  "${sudo_cmd[@]}" mkdir -p "$proftpd_dir"
  "${sudo_cmd[@]}" dpkg-deb -x "$deb_dir"/proftpd-core_*.deb "$proftpd_dir"
  rm -rf "$deb_dir"
fi

# Tests start their own avahi-daemon on the loopback interface only; the system's own service,
# where the package started one, must not announce on the real network.
if command -v systemctl >/dev/null 2>&1 && systemctl is-enabled avahi-daemon >/dev/null 2>&1; then
  "${sudo_cmd[@]}" systemctl disable --now avahi-daemon.socket avahi-daemon.service || true
elif [ -x /etc/init.d/avahi-daemon ] && /etc/init.d/avahi-daemon status >/dev/null 2>&1; then
  "${sudo_cmd[@]}" /etc/init.d/avahi-daemon stop || true
fi

# The SQL-literal tests run under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

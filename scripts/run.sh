#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled sample
# content: a program folder generated under build/sample with its own
# settings file, a sample menu movie and a database with one privileged user.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMIRA_TESTS=OFF -DVELMIRA_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

SAMPLE=$ROOT/build/sample
CONFIG=$ROOT/build/sample-config
export XDG_CONFIG_DIRS=$CONFIG
if [ ! -f "$CONFIG/Tessaviron/velmira_7_lantix.conf" ]; then
  mkdir -p "$CONFIG/Tessaviron"
  # The installation's settings: a fresh database password and key text
  # for this sample folder only.
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  key=$(head -c 30 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 10)
  cat >"$CONFIG/Tessaviron/velmira_7_lantix.conf" <<CONF
[General]
InstallMode=
DatabasePassword=$password
TextEncodingKey=$key
DefaultMediaKey=90
CONF
  chmod 600 "$CONFIG/Tessaviron/velmira_7_lantix.conf"
fi

mkdir -p "$SAMPLE"
QT_QPA_PLATFORM=offscreen build/release/tools/sample/velmira-make-sample "$SAMPLE"
if [ ! -f "$SAMPLE/database/qov_db.adb" ]; then
  build/release/tools/velmira-db/velmira-db create "$SAMPLE"
  build/release/tools/velmira-db/velmira-db add-privileged "$SAMPLE" "Учитель" "Анна" "teacher"
fi

cd "$SAMPLE"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the program on a virtual one (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$ROOT/build/release/shell/velmira"
fi
exec "$ROOT/build/release/shell/velmira"

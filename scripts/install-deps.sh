#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test,
# and fetches the pinned Flash engine (Ruffle's self-hosted web build) from
# the npm registry into .deps/ruffle of the source tree, where the build takes
# it from. Idempotent: packages already present are left alone, and an engine
# already unpacked from a verified package is kept.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libxcb1-dev libqt6opengl6-dev libqt6openglwidgets6 libqt6printsupport6
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libjpeg62-turbo-dev
  libsqlcipher-dev sqlcipher libssl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  zlib1g-dev liblzma-dev
  qt6-webengine-dev qt6-webchannel-dev qt6-translations-l10n
  xvfb xauth x11-utils openbox xdotool wmctrl imagemagick
  fonts-dejavu-core
  openssl ca-certificates
)
# npm fetches the engine package; Debian's when the machine has none.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Flash engine: one pinned package, checked against its published
# integrity hash before anything of it is unpacked.
RUFFLE_PACKAGE=@ruffle-rs/ruffle@0.6.0
RUFFLE_INTEGRITY=sha512-P2X1zDENBoiLt2ZjPcsUzaDxoR7fVF2e1U/bi7hbIAQEjkykxljSoG8AgbywHvlVVzL9Y5tIZMRqDwIm31jgPA==
RUFFLE_DIR=$ROOT/.deps/ruffle
RUFFLE_TGZ=$ROOT/.deps/ruffle-0.6.0.tgz

integrity_of() { echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"; }

if [ -f "$RUFFLE_DIR/.integrity" ] && [ "$(cat "$RUFFLE_DIR/.integrity")" = "$RUFFLE_INTEGRITY" ] &&
   [ -f "$RUFFLE_TGZ" ] && [ "$(integrity_of "$RUFFLE_TGZ")" = "$RUFFLE_INTEGRITY" ] &&
   [ -f "$RUFFLE_DIR/ruffle.js" ]; then
  exit 0
fi

mkdir -p "$ROOT/.deps"
work=$(mktemp -d "$ROOT/.deps/ruffle.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -f "$RUFFLE_TGZ" ] && [ "$(integrity_of "$RUFFLE_TGZ")" = "$RUFFLE_INTEGRITY" ]; then
  cp "$RUFFLE_TGZ" "$work/package.tgz"
else
  (cd "$work" && npm pack --silent "$RUFFLE_PACKAGE" >/dev/null)
  mv "$work"/*.tgz "$work/package.tgz"
fi
got=$(integrity_of "$work/package.tgz")
if [ "$got" != "$RUFFLE_INTEGRITY" ]; then
  echo "install-deps: $RUFFLE_PACKAGE from the registry does not match its integrity hash" >&2
  echo "  expected $RUFFLE_INTEGRITY" >&2
  echo "  got      $got" >&2
  exit 1
fi
mkdir "$work/unpacked"
tar -xzf "$work/package.tgz" -C "$work/unpacked" --no-same-owner --no-same-permissions
echo "$RUFFLE_INTEGRITY" >"$work/unpacked/package/.integrity"
rm -rf "$RUFFLE_DIR"
mv "$work/unpacked/package" "$RUFFLE_DIR"
mv "$work/package.tgz" "$RUFFLE_TGZ"
echo "install-deps: $RUFFLE_PACKAGE unpacked into $RUFFLE_DIR"

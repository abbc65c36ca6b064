#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Idempotent: with everything installed it only says so.
set -euo pipefail

# xvfb, xauth and openbox: the window under a virtual screen and a window manager, for
# scripts/screenshot-window.sh and the window benchmarks. pxlib-dev: a second Paradox reader that
# the tests and the benchmark compare with (never linked into the programs).
packages=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n libicu-dev libsqlite3-dev
          libgtest-dev libgmock-dev fonts-wqy-microhei mdbtools clang xvfb xauth openbox pxlib-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "==> All required Debian packages are installed."
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "==> Installing Debian packages: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Makes the README's picture of the main window right after start-up: runs the window under Xvfb
# with a Wine prefix whose drive C holds the user-file folders of both Quelo versions, so that the
# save-path list is filled as on a working machine.
#
# Usage: scripts/screenshot-window.sh [build folder] [picture]
#   build folder: where pkpm2quelo-window-shot was built (default: build)
#   picture:      the PNG to write (default: docs/main-window.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
picture=${2:-$root/docs/main-window.png}
shot=$build/app/gui/pkpm2quelo-window-shot

if [[ ! -x $shot ]]; then
  echo "missing $shot; build it first: cmake --build $build --target pkpm2quelo-window-shot" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is needed (Debian package xvfb)" >&2
  exit 1
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine.XXXX")
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/drive_c/quelosoft/清单2012/用户文件" "$prefix/drive_c/quelosoft/清单V15/用户文件"
mkdir -p "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"

mkdir -p "$(dirname "$picture")"
WINEPREFIX=$prefix QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" "$shot" "$picture"
echo "wrote $picture"

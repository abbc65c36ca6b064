#!/usr/bin/env bash
# Makes the README's picture of the main window right after start-up, as users see it: runs the
# window under Xvfb with the window manager openbox (so the window has its frame and title bar and
# is placed as on a desktop) and a made-up Wine prefix whose drive C holds the user-file folders of
# both Quelo versions (and whose Z: is "/", as Wine makes it), so that the save-path list is filled
# as on a working machine.
#
# Usage: scripts/screenshot-window.sh [build folder] [picture]
#   build folder: where pkpm2quelo-window-shot was built (default: build)
#   picture:      the PNG to write (default: docs/main-window.png)
# Needs the Debian packages xvfb, xauth and openbox (scripts/setup-deps.sh installs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
picture=${2:-$root/docs/main-window.png}
shot=$build/app/gui/pkpm2quelo-window-shot

if [[ ! -x $shot ]]; then
  echo "missing $shot; build it first: cmake --build $build --target pkpm2quelo-window-shot" >&2
  exit 1
fi
for tool in xvfb-run xauth openbox; do
  if ! command -v $tool >/dev/null; then
    echo "$tool is needed (Debian packages xvfb, xauth, openbox: bash scripts/setup-deps.sh)" >&2
    exit 1
  fi
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine.XXXX")
trap 'rm -rf "$prefix"' EXIT
mkdir -p "$prefix/drive_c/quelosoft/清单2012/用户文件" "$prefix/drive_c/quelosoft/清单V15/用户文件"
mkdir -p "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s / "$prefix/dosdevices/z:"

mkdir -p "$(dirname "$picture")"
# openbox runs beside the window for as long as the picture takes; the window waits until the
# window manager has framed and placed it.
WINEPREFIX=$prefix QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  bash -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; status=0; "$0" "$1" || status=$?; kill $wm; exit $status' \
  "$shot" "$picture"
echo "wrote $picture"

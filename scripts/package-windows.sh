#!/usr/bin/env bash
# Makes the Windows package from the cross-build: a zip holding one folder, pkpm2quelo/, with the
# programs and the sample rule library folders beside them, as an install on Windows looks:
#
#   pkpm2quelo/pkpm2quelo-cli.exe      the command line
#   pkpm2quelo/pkpm2quelo.exe          the window (when the build made it)
#   pkpm2quelo/定额_建筑2013/          rule library of rule set 建筑2013
#   pkpm2quelo/定额_建筑2005/          rule library of rule set 建筑2005
#
# Usage: scripts/package-windows.sh [WINDOWS_BUILD_DIR [ZIP]]
#   defaults: build-win and <WINDOWS_BUILD_DIR>/pkpm2quelo-windows.zip
# Build first: bash scripts/run-windows-tests.sh (or configure with cmake/mingw-w64.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

win_build_dir="${1:-${P2Q_WIN_BUILD_DIR:-build-win}}"
zip="${2:-$win_build_dir/pkpm2quelo-windows.zip}"
bin="$win_build_dir/bin"
[ -f "$bin/pkpm2quelo-cli.exe" ] || { echo "==> $bin/pkpm2quelo-cli.exe is missing: cross-build first" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/pkpm2quelo"
for program in pkpm2quelo-cli.exe pkpm2quelo.exe; do
  if [ -f "$bin/$program" ]; then cp "$bin/$program" "$stage/pkpm2quelo/"; fi
done
for library in 定额_建筑2013 定额_建筑2005; do
  [ -d "$bin/$library" ] || { echo "==> $bin/$library is missing: cross-build first" >&2; exit 1; }
  cp -r "$bin/$library" "$stage/pkpm2quelo/"
done
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip pkpm2quelo)
echo "==> $zip:"
(cd "$stage" && find pkpm2quelo -type f | sort | sed 's/^/    /')

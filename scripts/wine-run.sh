#!/usr/bin/env bash
# Runs a Windows program under Wine: the cross-build's emulator, through which CMake runs the
# programs that make sample data and CTest runs the tests.
#
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
#
# The Wine prefix is DIR (the cross-build passes the one in its build folder, so that a test never
# touches ~/.wine), else $WINEPREFIX. Wine's own chatter is silenced.
set -euo pipefail
if [ "${1:-}" = "--prefix" ]; then
  export WINEPREFIX="$2"
  shift 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"

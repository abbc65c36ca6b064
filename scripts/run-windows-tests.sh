#!/usr/bin/env bash
# The Windows part of the test run: cross-builds the core, the programs and the tests with
# MinGW-w64 into <build>-win/ and runs every test as a Windows program under Wine, with one
# wineserver kept alive for the whole run (a test's start then costs a few hundredths of a second
# instead of seconds) and stopped at the end; then imports the bundled sample with both builds and
# compares what they wrote (scripts/compare-windows-output.sh); between the two, the Win32 window's
# smoke test under Xvfb (scripts/win32-window-smoke.sh).
#
# When what the Windows build needs cannot be had (no network for apt or npm, a hash that does not
# match), the Windows part is skipped with a loud message and exit status 0, so that the Linux
# tests still count; P2Q_REQUIRE_WINDOWS=1 makes that an error instead.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${P2Q_BUILD_DIR:-build}"
export P2Q_WIN_BUILD_DIR="${P2Q_WIN_BUILD_DIR:-$build_dir-win}"
win_build_dir="$P2Q_WIN_BUILD_DIR"

skip() {
  echo "################################################################################" >&2
  echo "##  WINDOWS TESTS SKIPPED: $*" >&2
  echo "##  The Linux tests ran as usual; the Windows build was neither built nor tested." >&2
  echo "################################################################################" >&2
  if [ "${P2Q_REQUIRE_WINDOWS:-0}" = "1" ]; then exit 1; fi
  exit 0
}

bash scripts/setup-windows-deps.sh || skip "what the cross-build needs could not be installed (see above)"

echo "==> Configuring the Windows cross-build into $win_build_dir/"
cmake -S . -B "$win_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DP2Q_SQLITE_AMALGAMATION_DIR="$PWD/$win_build_dir/deps/sqlite-3.40.1"

# One Wine prefix for the build folder, made once; its wineserver stays up until the end.
export WINEPREFIX="$PWD/$win_build_dir/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "==> Making the Wine prefix $WINEPREFIX"
  bash scripts/wine-run.sh wineboot --init >/dev/null 2>&1 || skip "Wine could not make its prefix in $WINEPREFIX"
fi
# A wineserver still up for this prefix (the one wineboot started lingers a few seconds; one kept
# alive by a run that was stopped) would make the next start fail: end it and wait until it is gone.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" -p
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
# Wine's own background programs (services.exe, explorer.exe, ...) start with the first program
# and live as long as the wineserver: start them here, away from the build's and CTest's output
# pipes, which they would otherwise hold open until the end.
bash scripts/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1 || skip "Wine cannot run a program in $WINEPREFIX"

echo "==> Cross-building for Windows"
cmake --build "$win_build_dir" --parallel "$(nproc)"

echo "==> Running all tests as Windows programs under Wine"
# A test whose program Wine fails to start (seen once on a fresh prefix: no output, 0.04 s) is run
# once more; a test that fails twice fails the run.
ctest --test-dir "$win_build_dir" --output-on-failure --parallel "$(nproc)" --repeat until-pass:2

# The Win32 window, started under Xvfb in a Wine prefix of its own: its controls read and compared,
# its picture taken (scripts/win32-window-smoke.sh).
echo "==> Smoke test of the Win32 window"
bash scripts/win32-window-smoke.sh "$win_build_dir"

# The same files as the Linux build writes, when that build is there (scripts/run-tests.sh builds
# it first).
if [ -x "$build_dir/bin/pkpm2quelo-cli" ]; then
  echo "==> Comparing what both builds write for the bundled sample"
  bash scripts/compare-windows-output.sh "$build_dir" "$win_build_dir"
else
  echo "==> No Linux build in $build_dir/: the comparison with it is left out"
fi

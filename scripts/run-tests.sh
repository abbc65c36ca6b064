#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs the whole suite with CTest, then the same
# tests cross-built for Windows under Wine (scripts/run-windows-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
build_dir="${P2Q_BUILD_DIR:-build}"
# The npm package mdb-reader is a second independent Jet reader that the engine's tests compare
# with; without node or the registry those comparisons are skipped with a message.
if command -v npm >/dev/null 2>&1 && [ ! -f "$build_dir/node/node_modules/mdb-reader/package.json" ]; then
  echo "==> Installing the npm package mdb-reader into $build_dir/node (for the Jet cross-checks)"
  npm install --silent --no-audit --no-fund --prefix "$build_dir/node" mdb-reader@3.2.0 ||
    echo "==> mdb-reader could not be installed: its cross-checks will be skipped"
fi
echo "==> Running all tests"
linux_status=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" || linux_status=$?
# The same tests as Windows programs under Wine (skipped loudly when the cross-build's tools
# cannot be had); P2Q_SKIP_WINDOWS=1 leaves them out on purpose.
windows_status=0
if [ "${P2Q_SKIP_WINDOWS:-0}" != "1" ]; then
  bash scripts/run-windows-tests.sh || windows_status=$?
fi
[ "$linux_status" -eq 0 ] && [ "$windows_status" -eq 0 ]

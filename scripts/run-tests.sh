#!/usr/bin/env bash
# Every test: installs what is missing, builds, and runs the whole suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
build_dir="${P2Q_BUILD_DIR:-build}"
echo "==> Running all tests"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"

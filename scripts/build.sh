#!/usr/bin/env bash
# Configures and builds everything (both executables, tools, sample data, tests) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${P2Q_BUILD_DIR:-build}"
echo "==> Configuring into $build_dir/"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "==> Building"
cmake --build "$build_dir" --parallel "$(nproc)"

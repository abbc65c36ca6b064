#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, and runs the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
build_dir="${P2Q_BUILD_DIR:-build}"
echo "==> Running pkpm2quelo-cli"
"$build_dir/bin/pkpm2quelo-cli" --version
"$build_dir/bin/pkpm2quelo-cli" --help

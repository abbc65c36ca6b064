#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, and imports the sample
# source file (a three-storey office building) by quota into a new project beside the build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
build_dir="${P2Q_BUILD_DIR:-build}"
out_dir="$build_dir/sample-projects"
project="办公楼_$(date +%Y%m%d_%H%M%S)"
mkdir -p "$out_dir"
echo "==> Importing $build_dir/sample/办公楼.tdb (rule set 建筑2013, by quota) into $out_dir/$project"
"$build_dir/bin/pkpm2quelo-cli" import \
  --source "$build_dir/sample/办公楼.tdb" \
  --rule-set 建筑2013 --basis 定额 \
  --save-path "$out_dir" --project "$project"
echo "==> The new project is in $(cd "$out_dir/$project" && pwd)"

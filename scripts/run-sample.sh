#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, and imports the sample
# source file (a three-storey office building) by quota into two new projects beside the build,
# one with each rule set: 建筑2013 (a project database) and 建筑2005 (Paradox tables).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
build_dir="${P2Q_BUILD_DIR:-build}"
out_dir="$build_dir/sample-projects"
stamp="$(date +%Y%m%d_%H%M%S)"
mkdir -p "$out_dir"
projects=()
for rule_set in 建筑2013 建筑2005; do
  project="办公楼_${rule_set}_$stamp"
  echo "==> Importing $build_dir/sample/办公楼.tdb (rule set $rule_set, by quota) into $out_dir/$project"
  "$build_dir/bin/pkpm2quelo-cli" import \
    --source "$build_dir/sample/办公楼.tdb" \
    --rule-set "$rule_set" --basis 定额 \
    --save-path "$out_dir" --project "$project"
  projects+=("$(cd "$out_dir/$project" && pwd)")
done
echo "==> The new project of rule set 建筑2013 (project database 工程库.DB) is in ${projects[0]}"
echo "==> The new project of rule set 建筑2005 (Paradox tables 001清单.DB, 001措施.DB) is in ${projects[1]}"

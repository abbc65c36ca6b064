#!/usr/bin/env bash
# The Windows build writes the same files as the Linux build: imports the bundled sample with each
# rule set and each basis through both command lines (the Windows one under Wine), each from its
# own copy of the Linux build's rule libraries, and compares byte for byte every file of both new
# projects, the libraries after the import (the first import codes their mixes), the source file
# with its working keys, and the sample rule libraries that each build made.
#
# A Paradox table's header holds the time it was last changed (4 bytes at 0x60): two tables made
# at different seconds differ there and nowhere else. Such a difference is reported as such and
# is not counted; every other difference is.
#
#   compare-windows-output.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
#
# Exit status 0 when everything is identical, 1 when anything differs (each difference listed).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-${P2Q_BUILD_DIR:-build}}"
win_build_dir="${2:-${P2Q_WIN_BUILD_DIR:-$build_dir-win}}"
linux_cli="$PWD/$build_dir/bin/pkpm2quelo-cli"
win_cli="$PWD/$win_build_dir/bin/pkpm2quelo-cli.exe"
for program in "$linux_cli" "$win_cli"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "==> $program is missing: build both first" >&2; exit 1; }
done
export WINEPREFIX="${WINEPREFIX:-$PWD/$win_build_dir/wine-prefix}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differences=0

same() {  # same WHAT FILE_A FILE_B
  cmp -s "$2" "$3" && return
  # Paradox tables (.DB): differing only in the header's time of the last change?
  if [[ "$2" == *.DB ]] && [ "$(stat -c %s "$2")" = "$(stat -c %s "$3")" ] &&
     [ -z "$(cmp -l "$2" "$3" | awk '$1 < 97 || $1 > 100')" ]; then
    echo "==> same apart from the table's time of change: $1"
    return
  fi
  echo "==> DIFFERENT: $1" >&2
  differences=$((differences + 1))
}

replaced() {  # replaced TEXT: standard input with every TEXT (taken literally) written PROJECTS/
  FROM="$1" awk '{ while ((i = index($0, ENVIRON["FROM"])) > 0)
                     $0 = substr($0, 1, i - 1) "PROJECTS/" substr($0, i + length(ENVIRON["FROM"])); print }'
}

compare_folders() {  # compare_folders WHAT LINUX_FOLDER WINDOWS_FOLDER
  local names_linux names_windows
  names_linux=$(cd "$2" && find . -type f | sort)
  names_windows=$(cd "$3" && find . -type f | sort)
  if [ "$names_linux" != "$names_windows" ]; then
    echo "==> DIFFERENT: $1 holds other files:" >&2
    diff <(echo "$names_linux") <(echo "$names_windows") >&2 || true
    differences=$((differences + 1))
    return
  fi
  while IFS= read -r name; do
    [ -n "$name" ] && same "$1 ${name#./}" "$2/$name" "$3/$name"
  done <<<"$names_linux"
}

for library in 定额_建筑2013 定额_建筑2005; do
  compare_folders "the sample rule library $library" "$build_dir/bin/$library" "$win_build_dir/bin/$library"
done

for rule_set in 建筑2013 建筑2005; do
  for basis in 定额 清单; do
    case="${rule_set}_$basis"
    for side in linux windows; do
      mkdir -p "$work/$side/$case/projects" "$work/$side/$case/libraries"
      cp "$build_dir/sample/办公楼.tdb" "$work/$side/$case/办公楼.tdb"
      cp -r "$build_dir/bin/定额_$rule_set" "$work/$side/$case/libraries/"
    done
    "$linux_cli" import --source "$work/linux/$case/办公楼.tdb" --rule-set "$rule_set" --basis "$basis" \
      --save-path "$work/linux/$case/projects" --project 办公楼 --library-root "$work/linux/$case/libraries" \
      >"$work/linux/$case.out" 2>&1 ||
      { echo "==> the Linux import $case failed:" >&2; cat "$work/linux/$case.out" >&2; exit 1; }
    # Under Wine "/" is drive Z:.
    bash scripts/wine-run.sh "$win_cli" import --source "Z:$work/windows/$case/办公楼.tdb" \
      --rule-set "$rule_set" --basis "$basis" --save-path "Z:$work/windows/$case/projects" --project 办公楼 \
      --library-root "Z:$work/windows/$case/libraries" >"$work/windows/$case.out" 2>&1 ||
      { echo "==> the Windows import $case failed:" >&2; cat "$work/windows/$case.out" >&2; exit 1; }
    compare_folders "project $case" "$work/linux/$case/projects" "$work/windows/$case/projects"
    compare_folders "rule library after $case" "$work/linux/$case/libraries" "$work/windows/$case/libraries"
    same "source file $case" "$work/linux/$case/办公楼.tdb" "$work/windows/$case/办公楼.tdb"
    # The summary names the project folder, natively on each system: the rest must be the same.
    win_projects="Z:$(printf '%s' "$work/windows/$case/projects/" | tr / '\\')"
    if ! diff <(replaced "$work/linux/$case/projects/" <"$work/linux/$case.out") \
              <(replaced "$win_projects" <"$work/windows/$case.out") >&2; then
      echo "==> DIFFERENT: summary printed by $case" >&2
      differences=$((differences + 1))
    fi
    echo "==> compared $case"
  done
done

if [ "$differences" -ne 0 ]; then
  echo "==> The Windows build wrote $differences file(s) unlike the Linux build's" >&2
  exit 1
fi
echo "==> The Windows build wrote every file byte for byte as the Linux build did"

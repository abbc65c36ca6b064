#!/usr/bin/env bash
# Runs one libFuzzer target with sanitizers for a number of minutes:
#   bash scripts/fuzz.sh TARGET MINUTES      (TARGET: jet_fuzz, jet_update_fuzz, ini_fuzz, paradox_fuzz)
# Builds the fuzz targets with clang into build-fuzz/ (installing what is missing), seeds a corpus
# that is kept between campaigns in build-fuzz/corpus/TARGET/, and leaves what the fuzzer reports in
# build-fuzz/findings/TARGET/. A finding is a damaged file that crashed, hung or leaked: keep it as a
# test beside the engine's other damaged files and mend the engine.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: bash scripts/fuzz.sh TARGET MINUTES" >&2; exit 2; }
[ $# -eq 2 ] || usage
target=$1
minutes=$2
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || usage

bash scripts/setup-deps.sh
fuzz_dir="${P2Q_FUZZ_DIR:-build-fuzz}"
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DP2Q_FUZZ=ON -DP2Q_BUILD_GUI=OFF -DP2Q_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz_dir" --target "$target" make-tdb --parallel "$(nproc)"

corpus="$fuzz_dir/corpus/$target"
findings="$fuzz_dir/findings/$target"
mkdir -p "$corpus" "$findings"

# Seeds: small real and generated files of the format the target reads, each copied once.
seed() { for file in "$@"; do [ -f "$file" ] && cp -n "$file" "$corpus/" 2>/dev/null || true; done; }
case "$target" in
  jet_fuzz|jet_update_fuzz)
    max_len=150000
    seed ../shared/fixtures/jet/*.mdb tests/platform/jet/damaged_files/*/*.mdb
    printf 'id:long,QDH:text:50,SM:memo,XL:double\n1,010101001,"说明",1.5\n2,,"",\n' >"$fuzz_dir/seed.csv"
    "$fuzz_dir/bin/make-tdb" "$corpus/generated.tdb" "QDGCLJK=$fuzz_dir/seed.csv" >/dev/null 2>&1 || true
    ;;
  ini_fuzz)
    max_len=65536
    seed samples/*/*.ini
    ;;
  paradox_fuzz)
    max_len=2000000
    seed ../shared/fixtures/paradox/*/*.DB ../shared/fixtures/paradox/*/*.db tests/platform/paradox/damaged_files/*
    ;;
  *)
    max_len=150000
    ;;
esac

binary="$fuzz_dir/fuzz/$target"
[ -x "$binary" ] || { echo "no fuzz target named $target" >&2; exit 2; }
echo "==> Fuzzing $target for $minutes minutes (corpus $corpus, findings $findings)"
set +e
# -len_control=0: inputs up to max_len from the start, not grown slowly from the corpus's longest
# (which held ini_fuzz below 900 bytes).
"$binary" "$corpus" -max_len="$max_len" -len_control=0 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -max_total_time=$((minutes * 60)) -print_final_stats=1 -artifact_prefix="$findings/" 2>"$fuzz_dir/$target.log"
status=$?
set -e
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$fuzz_dir/$target.log" || true
if [ $status -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "==> $target found something: see $fuzz_dir/$target.log and $findings/" >&2
  exit 1
fi
echo "==> $target: nothing found"

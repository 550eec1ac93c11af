#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time, as many at once as there are cores,
# then prints what each reached: libFuzzer's coverage count and the edges covered in the target's own file
# against those in the code it feeds (everything of ours outside tests/), so that a target that stops
# reaching into that code shows.
# Usage: scripts/fuzz.sh [build-dir] [seconds-per-target]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${1:-build-fuzz}
seconds=${2:-20}
# A warning fails this build, as it fails CI's other builds.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_FUZZ=ON -DSORVANE_TESTS=OFF -DSORVANE_SANITIZE=ON -DSORVANE_WERROR=ON >/dev/null
# Only the fuzz targets (and what they link) are built here.
mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[a-z0-9_]*\): .*/\1/p' | sort -u)
cmake --build "$build" --target "${targets[@]}"

# Edges covered per file from libFuzzer's -print_coverage lines: "<cov> <own file> <code under test>".
coverage_of() {  # log
  local cov
  cov=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\).*/\1/p' "$1" | tail -1)
  awk -v root="$PWD/" -v cov="${cov:-0}" '
    $1 == "COVERED_FUNC:" {
      split($5, edges, "/")
      file = $NF
      sub(/:[0-9]+$/, "", file)
      if ($0 ~ / LLVMFuzzerTestOneInput /) own = file
      covered[file] += edges[1]
    }
    END {
      under = 0
      for (f in covered) {
        if (f != own && index(f, root) == 1 && substr(f, length(root) + 1) !~ /^tests\//) under += covered[f]
      }
      printf "%d %d %d\n", cov, covered[own], under
    }' "$1"
}

# One target's run; its output goes to its log, read once all have ended.
run_target() {  # target
  local name corpus seeds
  name=$(basename "$1")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
  "$1" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 -print_coverage=1 \
    "$corpus" "${seeds[@]}" 2> "$build/$name.log"
}

shopt -s nullglob
runs=()
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_target "$target" &
  runs+=("$target:$!")
done

failed=0
summary=()
for run in "${runs[@]}"; do
  target=${run%:*}
  name=$(basename "$target")
  echo "== $name (${seconds}s)"
  if ! wait "${run##*:}"; then
    grep -v 'COVERED_\|UNCOVERED_PC' "$build/$name.log" | tail -50
    failed=1
    continue
  fi
  read -r cov own under < <(coverage_of "$build/$name.log")
  echo "   coverage $cov; edges covered: $own in its own file, $under in the code it feeds"
  summary+=("$(printf '%-26s %8s %10s %12s' "$name" "$cov" "$own" "$under")")
done
echo "== coverage"
printf '%-26s %8s %10s %12s\n' target cov own-file code-fed
printf '%s\n' "${summary[@]}"
exit "$failed"

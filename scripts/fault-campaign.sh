#!/usr/bin/env bash
# The whole fault campaign: every file the programs read, missing, empty, a folder, each other
# shipped format under its name, and cut at THUMPA_FAULT_CASES places and changed at as many
# sets of bytes (200 each unless set), every variant run through the drum pad and the self-test
# screens by fault_test in the sanitized build (build-asan/, AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer). Prints the variants run per file and in all, and ends with status
# 1 when one crashed, hung, drew or played the wrong thing, or a sanitizer reported.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh --tests
build=$top/build-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHUMPA_SANITIZE=ON -DTHUMPA_BENCH=OFF \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target fault_test >/dev/null

source scripts/lib/sanitize-env.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export THUMPA_FAULT_CASES=${THUMPA_FAULT_CASES:-200}
results=$build/fault-campaign
rm -rf "$results"
mkdir -p "$results"

# One shard of the cases per core; each case starts its own children.
shards=$(nproc)
echo "Fault campaign: $THUMPA_FAULT_CASES cuts and $THUMPA_FAULT_CASES byte changes a file," \
  "$shards shards, logs in $results" >&2
started=$(date +%s)
pids=()
for ((shard = 0; shard < shards; ++shard)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$build/tests/fault_test" \
    >"$results/shard-$shard.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
seconds=$(($(date +%s) - started))

# "fault-campaign: <suite>.<test>/<file>_<fault>: <n> variants, <m> crashed or hung"
awk -v seconds="$seconds" '
  $1 == "fault-campaign:" {
    name = $2; sub(/:$/, "", name); sub(/.*\//, "", name)
    file = name; sub(/_(missing|empty|truncated|flipped|other_format|folder)$/, "", file)
    if (name ~ /^ShippedMedia/) file = "(the shipped media, whole)"; else files[file] = 1
    variants[file] += $3; broken[file] += $5; total += $3; totalBroken += $5
  }
  END {
    printf "| File | Variants | Crashed or hung |\n|---|---|---|\n"
    for (file in variants) printf "| %s | %d | %d |\n", file, variants[file], broken[file] | "sort"
    close("sort")
    printf "| all %d files | %d | %d |\n", length(files), total, totalBroken
    printf "\n%d variants in %d s\n", total, seconds
  }' "$results"/shard-*.log | tee "$results/table.md"
source "$top/scripts/lib/doc-figures.sh"
{
  echo "Run on $(date -u +%Y-%m-%d), $(nproc) cores, seed ${THUMPA_FAULT_SEED:-20240601}," \
    "$THUMPA_FAULT_CASES cuts and $THUMPA_FAULT_CASES byte changes a file:"
  echo
  cat "$results/table.md"
} >"$results/figures.md"
write_doc_figures "$top/docs/reliability.md" campaign "$results/figures.md"
grep -h -E "^\[  FAILED  \]" "$results"/shard-*.log | sort -u || true
if [[ $status -ne 0 ]]; then
  echo "The fault campaign FAILED: the failures are in $results/shard-*.log" >&2
fi
exit "$status"

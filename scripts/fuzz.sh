#!/usr/bin/env bash
# Fuzzes the loading paths of the samples and the pictures with libFuzzer, each for a fixed time
# (THUMPA_FUZZ_SECONDS, 60 by default), in build-fuzz/ with clang. Starts from the shipped media
# and one small file in each other format the loaders accept (fuzz/make_fuzz_seeds), keeps what
# it learns in build-fuzz/corpus-*/ for the next run, and leaves any input that
# crashed, hung or leaked in build-fuzz/findings/. Ends with status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
seconds=${THUMPA_FUZZ_SECONDS:-60}

scripts/install-deps.sh
missing=()
for package in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  as_root=()
  [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

build=$top/build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTHUMPA_FUZZ=ON -DTHUMPA_TESTS=OFF -DTHUMPA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_sample fuzz_picture make_fuzz_seeds dist-media >/dev/null

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# SDL allocates each WAV chunk at the length the file claims before reading it. The program, on
# the desktop, gets gigabytes of untouched memory in a millisecond and fails the read; under a
# memory limit the allocation fails and SDL says it is out of memory. ASan would spend seconds
# mapping such a block: here, as on the handheld (64 MB in all), an allocation over 64 MB fails.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64
dist=$build/dist
findings=$build/findings
mkdir -p "$findings"
status=0

# The seeds: ours in every accepted format, the shipped pictures behind the byte fuzz_picture
# takes for the file name's extension, the shipped samples as they are.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/pictures" "$seeds/samples"
"$build/fuzz/make_fuzz_seeds" "$seeds/pictures" "$seeds/samples" \
  "$dist/drum.bmp" "$dist"/sdltest/sdltest.{png,bmp,jpg}

# One line a target, written into docs/reliability.md at the end.
summary=$build/summary.txt
echo "Fuzzed on $(date -u +%Y-%m-%d), $(nproc) cores:" >"$summary"

# fuzz TARGET DICTIONARY SEED...
fuzz() {
  local target=$1 dictionary=$2
  shift 2
  local corpus=$build/corpus-$target
  mkdir -p "$corpus"
  cp "$@" "$corpus/"
  local log=$build/$target.log
  echo "Fuzzing $target for $seconds s from $(find "$corpus" -type f | wc -l) inputs ..." >&2
  # Inputs up to 256 KiB (the largest shipped sample is 220 KiB); 10 s for one is a hang.
  if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=262144 -timeout=10 \
    -rss_limit_mb=4096 -dict="$top/fuzz/$dictionary" -artifact_prefix="$findings/$target-" \
    -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    echo "$target: no finding in $seconds s" \
      "($(awk '/stat::number_of_executed_units/ { print $2 }' "$log") inputs," \
      "corpus $(find "$corpus" -type f | wc -l) files)" | tee -a "$summary"
  else
    status=1
    echo "$target: FOUND A FAULT in $seconds s; the input is in $findings, the report in $log:" |
      tee -a "$summary"
    grep -m 5 -E "ERROR|SUMMARY|Test unit written" "$log" || tail -n 20 "$log"
  fi
}

fuzz fuzz_sample sample.dict "$dist"/data/*.wav "$dist/sdltest/sound.wav" \
  "$dist/sdltest/music.ogg" "$seeds"/samples/*
fuzz fuzz_picture picture.dict "$seeds"/pictures/*
source "$top/scripts/doc-figures.sh"
sed 's/^/- /; 1s/^- //' "$summary" >"$summary.md"
write_doc_figures "$top/docs/reliability.md" fuzzing "$summary.md"
exit "$status"

#!/usr/bin/env bash
# Fuzzes the loading paths of the samples and the pictures with libFuzzer, side by side, each for
# a fixed time (THUMPA_FUZZ_SECONDS, 60 by default), in build-fuzz/ with clang;
# THUMPA_FUZZ_TARGETS chooses (fuzz_sample, fuzz_picture or both, the default). The sample fuzzer links a libsndfile built
# from Debian's source with the same instrumentation (scripts/fuzz-libsndfile.sh, once), the
# picture fuzzer an SDL_image built so with its console recipe's patches (scripts/fuzz-sdl-image.sh,
# again only when they change; build-fuzz/sdl-image-instrumented/built names them). Starts
# from the shipped media and small files in the formats the loaders accept (fuzz/make_fuzz_seeds),
# keeps what it learns in build-fuzz/corpus-*/ for the next run, and leaves any input that
# crashed, hung, leaked or allocated too much in build-fuzz/findings/. Ends with status 1 when
# there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
seconds=${THUMPA_FUZZ_SECONDS:-60}
read -r -a targets <<<"${THUMPA_FUZZ_TARGETS:-fuzz_sample fuzz_picture}"

scripts/install-deps.sh --fuzz

build=$top/build-fuzz
scripts/fuzz-libsndfile.sh "$build/libsndfile-instrumented"
scripts/fuzz-sdl-image.sh "$build/sdl-image-instrumented"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTHUMPA_FUZZ=ON -DTHUMPA_FUZZ_SNDFILE="$build/libsndfile-instrumented" \
  -DTHUMPA_FUZZ_SDL_IMAGE="$build/sdl-image-instrumented" -DTHUMPA_TESTS=OFF \
  -DTHUMPA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" make_fuzz_seeds dist-media >/dev/null
# The picture fuzzer must carry the instrumented readers, not call Debian's shared library.
if [[ " ${targets[*]} " == *" fuzz_picture "* ]] &&
  ! nm "$build/fuzz/fuzz_picture" | grep ' T IMG_LoadGIF_RW$' >/dev/null; then
  echo "fuzz_picture is not linked with $build/sdl-image-instrumented" >&2
  exit 1
fi

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS=suppressions=$top/fuzz/lsan.supp
dist=$build/dist
findings=$build/findings
mkdir -p "$findings"
status=0

# The seeds: ours in every accepted format (and pictures in some refused ones), the shipped
# pictures and samples as they are.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/pictures" "$seeds/samples"
"$build/fuzz/make_fuzz_seeds" "$seeds/pictures" "$seeds/samples" \
  "$dist/drum.bmp" "$dist"/sdltest/sdltest.{png,bmp,jpg}

# One line a target, written into docs/reliability.md at the end; a target not run this time
# keeps its line from there.
summary=$build/summary.txt
echo "The last run of each fuzzer, on one of $(nproc) cores:" >"$summary"

# stat_of NAME: one of the figures libFuzzer printed at the end of the run logged in $log.
stat_of() {
  awk -v name="stat::$1:" '$1 == name { print $2 }' "$log"
}

# fuzz TARGET DICTIONARY SEED...
fuzz() {
  local target=$1 dictionary=$2
  shift 2
  local corpus=$build/corpus-$target
  mkdir -p "$corpus"
  cp "$@" "$corpus/"
  local log=$build/$target.log
  echo "Fuzzing $target for $seconds s from $(find "$corpus" -type f | wc -l) inputs ..." >&2
  # Inputs up to 256 KiB (the largest shipped sample is 220 KiB); 10 s for one is a hang. The
  # console has 64 MB in all: one allocation larger than that is a finding, as is a process
  # grown past 512 MB.
  if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=262144 -timeout=10 \
    -rss_limit_mb=512 -malloc_limit_mb=64 -dict="$top/fuzz/$dictionary" \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    echo "$target, $(date -u +%Y-%m-%d): no finding in $seconds s" \
      "($(stat_of number_of_executed_units) inputs, $(stat_of average_exec_per_sec) a second," \
      "peak $(stat_of peak_rss_mb) MB, corpus $(find "$corpus" -type f | wc -l) files)" |
      tee -a "$summary"
  else
    echo "$target, $(date -u +%Y-%m-%d): FOUND A FAULT in $seconds s; the input is in" \
      "$findings, the report in $log" | tee -a "$summary"
    grep -m 5 -E "ERROR|SUMMARY|Test unit written" "$log" || tail -n 20 "$log"
    return 1
  fi
}

# The targets run side by side, each on a core of its own.
doc=$top/docs/reliability.md
runs=()
for target in fuzz_sample fuzz_picture; do
  if [[ " ${targets[*]} " != *" $target "* ]]; then
    awk -v t="- $target" 'index($0, t ",") == 1 || index($0, t " on ") == 1 {
      sub(/^- /, ""); print }' "$doc" >>"$summary"
  elif [[ $target == fuzz_sample ]]; then
    fuzz fuzz_sample sample.dict "$dist"/data/*.wav "$dist/sdltest/sound.wav" \
      "$dist/sdltest/music.ogg" "$seeds"/samples/* &
    runs+=($!)
  else
    fuzz fuzz_picture picture.dict "$seeds"/pictures/* &
    runs+=($!)
  fi
done
for run in "${runs[@]}"; do
  wait "$run" || status=1
done
# libFuzzer does not run on the consoles' builds: where scripts/build-arm.sh has made one, it
# meets every input the fuzzers kept, once each, under the emulated Wiz.
arm_build=$top/build-arm
if [[ -f $arm_build/CMakeCache.txt && -x $top/build-emulator/qemu-arm ]]; then
  for target in "${targets[@]}"; do
    replayer=replay_${target#fuzz_}
    cmake --build "$arm_build" --target "$replayer" >/dev/null
    corpus=$build/corpus-$target
    log=$build/$replayer-arm.log
    started=$SECONDS
    # 10 s an input, as the fuzzers allow, in batches of 200; a crash or a hang names its input
    # last in the log.
    if find "$corpus" -type f -print0 |
      xargs -0 -n 200 timeout 2000 "$top/build-emulator/qemu-arm" -r 2.6.24 -cpu arm926 \
        "$arm_build/fuzz/$replayer" >"$log" 2>&1; then
      echo "$target on the emulated Wiz, $(date -u +%Y-%m-%d): the $(find "$corpus" -type f |
        wc -l) inputs it kept replayed in $((SECONDS - started)) s, no crash or hang" |
        tee -a "$summary"
    else
      status=1
      echo "$target on the emulated Wiz, $(date -u +%Y-%m-%d): FAILED replaying its inputs;" \
        "the last one named in $log" | tee -a "$summary"
    fi
  done
fi

source "$top/scripts/lib/doc-figures.sh"
sed 's/^/- /; 1s/^- //' "$summary" >"$summary.md"
write_doc_figures "$doc" fuzzing "$summary.md"
exit "$status"

#!/usr/bin/env bash
# Builds the benchmarks (bench/) into build-bench/ and runs them headless: the drum pad's frame,
# one hit, press-to-mixer latency, memory after many hits and start-up, on classic SDL 1.2 and on
# the compatibility layer over SDL 2 (scripts/make-sdl12-compat.sh). Prints one table, every
# figure with its budget and ratio, and the per-function costs of any instruction budget missed.
# Then the same frame and hits as ARM instructions of the handheld builds on the emulated
# consoles, the Wiz's and the F100/F200's (scripts/build-arm.sh builds them). The callgrind
# profiles, the emulator's counts and raw outputs stay in build-bench/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh --tests

build=$top/build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHUMPA_TESTS=OFF -DTHUMPA_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target thumpa-bench write_tone >/dev/null
bench=$build/bench/thumpa-bench
results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The benchmarks run in the program's folder, as the tests do.
cd "$build/dist"

# How much each figure is measured over.
frames_counted=100 # frames under callgrind
frames_timed=2000
hits_counted=100 # hi-hat hits under callgrind
hits_timed=200
hit_gap_ms=25 # a fast roll: seven hi-hats ring at once
presses=500
seed=1
memory_hits=100000
startups=11
button_hihat=11 # L
button_crash=12 # A: the largest sample

figures=$results/figures.txt
: >"$figures"

# The program's folder with a drum as sample packs ship it in place of the hi-hat: 0.5 s of
# 24-bit mono at 48 kHz, which every hit decodes with libsndfile and resamples.
dropped=$results/dropped-in
cp -r "$build/dist" "$dropped"
"$build/bench/write_tone" "$dropped/data/hih1.wav" 48000 24 1 0.5
dropped_hits=20

# Runs the benchmark, keeps its output, records its figures as "<library> <run>.<figure> <value>".
run() {
  local library=$1 name=$2
  shift 2
  "$bench" "$@" >"$results/$library-$name.log" 2>&1 || {
    echo "thumpa-bench $* failed on $library SDL:" >&2
    cat "$results/$library-$name.log" >&2
    exit 1
  }
  awk -v lib="$library" -v run="$name" '$1 == "figure" { print lib, run "." $2, $3 }' \
    "$results/$library-$name.log" >>"$figures"
}

# Counts the instructions of the measured frames or hits only (the benchmark switches counting
# on and off) and records their mean as "<library> <run>.instructions <value>".
count() {
  local library=$1 name=$2 per=$3
  shift 3
  local out=$results/$library-$name.callgrind
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$bench" "$@" >"$results/$library-$name.log" 2>&1 || {
    echo "callgrind of thumpa-bench $* failed on $library SDL:" >&2
    tail -n 20 "$results/$library-$name.log" >&2
    exit 1
  }
  if ! awk '$1 == "summary:" && $2 > 0 { found = 1 } END { exit !found }' "$out"; then
    echo "callgrind counted nothing in thumpa-bench $*: was it built with valgrind's headers?" >&2
    exit 1
  fi
  awk -v lib="$library" -v run="$name" -v per="$per" \
    '$1 == "summary:" { print lib, run ".instructions", $2 / per }
     $1 == "figure" { print lib, run "." $2, $3 }' \
    "$out" "$results/$library-$name.log" >>"$figures"
  callgrind_annotate --inclusive=yes "$out" >"$results/$library-$name.inclusive.txt" 2>/dev/null
  callgrind_annotate "$out" >"$results/$library-$name.self.txt" 2>/dev/null
}

measure() {
  local library=$1
  echo "Measuring on $library SDL 1.2 ..." >&2
  count "$library" frame "$frames_counted" frames "$frames_counted"
  count "$library" hit "$hits_counted" hits "$hits_counted" "$hit_gap_ms" "$button_hihat"
  count "$library" hit_crash 50 hits 50 "$hit_gap_ms" "$button_crash"
  THUMPA_DIST=$dropped count "$library" hit_dropped "$dropped_hits" hits "$dropped_hits" \
    "$hit_gap_ms" "$button_hihat"
  run "$library" frames frames "$frames_timed"
  run "$library" hits hits "$hits_timed" "$hit_gap_ms" "$button_hihat"
  run "$library" latency latency "$presses" "$seed"
  run "$library" memory memory "$memory_hits"
  run "$library" startup startup "$startups"
}

measure classic

# The compatibility layer, unpacked by its own script into a project-local folder; its last line
# is the library path that puts it under the programs.
compat_note=""
if [[ -f $top/scripts/make-sdl12-compat.sh ]]; then
  if compat_path=$(bash "$top/scripts/make-sdl12-compat.sh" 2>"$results/compat-setup.log" |
    tail -n 1) && [[ -n $compat_path ]]; then
    compat_sdl=$(LD_LIBRARY_PATH=$compat_path ldd "$bench" |
      awk '$1 == "libSDL-1.2.so.0" { print $3 }')
    if [[ $compat_sdl != "${compat_path%%:*}"/* ]]; then
      echo "the loader picks $compat_sdl, not the compatibility layer in ${compat_path%%:*}" >&2
      exit 1
    fi
    LD_LIBRARY_PATH=$compat_path measure compat
  else
    compat_note="scripts/make-sdl12-compat.sh failed (see $results/compat-setup.log)"
  fi
else
  compat_note="no scripts/make-sdl12-compat.sh yet"
fi

buffer_us=$(awk 'BEGIN { printf "%.1f", 128 * 1e6 / 22050 }')

# The desktop figures as a table, each with its budget and ratio.
print_desktop_table() {
  echo
  echo "Drum pad benchmarks ($(date -u +%Y-%m-%d), $(nproc) cores, load average" \
    "$(cut -d' ' -f1-3 /proc/loadavg); wall times are medians and 99th percentiles)"
  echo
  awk -v buffer_us="$buffer_us" -v memory_hits="$memory_hits" '
    { value[$1 " " $2] = $3; seen[$1] = 1 }
    function v(lib, name) { return value[lib " " name] }
    function row(figure, lib, shown, budget, ratio) {
      printf "| %s | %s | %s | %s | %s |\n", figure, lib, shown, budget, ratio
    }
    function us(x) { return x >= 1000 ? sprintf("%.2f ms", x / 1000) : sprintf("%.0f µs", x) }
    function thousands(x,   s, out) {
      s = sprintf("%.0f", x < 0 ? -x : x); out = ""
      while (length(s) > 3) {
        out = "," substr(s, length(s) - 2) out
        s = substr(s, 1, length(s) - 3)
      }
      return (x < 0 ? "-" : "") s out
    }
    function ratio(x, budget) { return sprintf("%.2f", x / budget) }
    END {
      print "| Figure | SDL 1.2 | Value | Budget | Ratio |"
      print "|---|---|---|---|---|"
      n = split("classic compat", libs, " ")
      for (i = 1; i <= n; ++i) {
        lib = libs[i]
        if (!seen[lib]) continue
        x = v(lib, "frame.instructions")
        row("Frame: instructions, mean of " v(lib, "frame.frames") " (callgrind)", lib,
            thousands(x), "900,000", ratio(x, 900000))
        row("Frame: wall time, median / p99 of " v(lib, "frames.frames"), lib,
            us(v(lib, "frames.frame_us_median")) " / " us(v(lib, "frames.frame_us_p99")),
            "—", "—")
        x = v(lib, "hit.instructions")
        row("Hit (hi-hat): instructions, mean of " v(lib, "hit.hits") " (callgrind; " \
            v(lib, "hit.hits_played") " played, " v(lib, "hit.hits_dropped") " dropped)", lib,
            thousands(x), "10,000", ratio(x, 10000))
        x = v(lib, "hit_crash.instructions")
        row("Hit (crash, the largest sample): instructions, mean of " v(lib, "hit_crash.hits"),
            lib, thousands(x), "10,000", ratio(x, 10000))
        row("Hit of a dropped-in drum (0.5 s, 24-bit mono at 48 kHz, decoded and resampled): " \
            "instructions, mean of " v(lib, "hit_dropped.hits"), lib,
            thousands(v(lib, "hit_dropped.instructions")), "—", "—")
        row("Hit (hi-hat): wall time, median / p99 of " v(lib, "hits.hits") " (loading the file " \
            us(v(lib, "hits.hit_load_us_median")) " / " us(v(lib, "hits.hit_load_us_p99")) "; " \
            v(lib, "hits.hits_played") " played, " v(lib, "hits.hits_dropped") " dropped)", lib,
            us(v(lib, "hits.hit_us_median")) " / " us(v(lib, "hits.hit_us_p99")), "—", "—")
        row("Press to mixer: median of " v(lib, "latency.presses") " (wait for the frame " \
            us(v(lib, "latency.latency_wait_us_median")) ", hit " \
            us(v(lib, "latency.latency_hit_us_median")) ")", lib,
            sprintf("%s = %.1f %% of buffer", us(v(lib, "latency.latency_us_median")),
                    v(lib, "latency.latency_buffer_percent_median")), "—", "—")
        x = v(lib, "latency.latency_us_p99")
        row("Press to mixer: p99 (wait p99 " us(v(lib, "latency.latency_wait_us_p99")) \
            ", hit p99 " us(v(lib, "latency.latency_hit_us_p99")) "; " \
            v(lib, "latency.hits_dropped") " dropped)", lib,
            sprintf("%s = %.1f %% of buffer", us(x), v(lib, "latency.latency_buffer_percent_p99")),
            sprintf("3 %% of %.2f ms = %.0f µs", buffer_us / 1000, 0.03 * buffer_us),
            ratio(x, 0.03 * buffer_us))
        before = v(lib, "memory.rss_kb_after_1000")
        after = v(lib, "memory.rss_kb_after_" memory_hits)
        row("RSS after 1,000 / " thousands(memory_hits) " hi-hat hits, one a frame (" \
            thousands(v(lib, "memory.hits_played")) " played, " \
            thousands(v(lib, "memory.hits_dropped")) " dropped: all channels busy)", lib,
            sprintf("%s / %s kB (%s kB)", thousands(before), thousands(after),
                    (after >= before ? "+" : "") thousands(after - before)),
            "+1,024 kB", ratio(after - before, 1024))
        row("Start-up to first frame: median of " v(lib, "startup.startup_runs") " (to main " \
            us(v(lib, "startup.startup_to_main_us_median")) ")", lib,
            us(v(lib, "startup.startup_to_first_frame_us_median")), "—", "—")
      }
    }' "$figures"
  if [[ -n $compat_note ]]; then
    echo
    echo "Compatibility layer not measured: $compat_note"
  fi
}

# Where the instructions go when a budget is missed: the costliest functions, inclusive.
print_desktop_costliest() {
  awk '$2 ~ /^(frame|hit|hit_crash)\.instructions$/ {
         budget = $2 == "frame.instructions" ? 900000 : 10000
         if ($3 > budget) print $1, substr($2, 1, length($2) - 13)
       }' "$figures" | while read -r library name; do
    echo
    echo "Over budget, $name on $library SDL: costliest functions (inclusive instructions)"
    awk '/^Ir/ { table = 1; next }
         table && /[0-9] \(/ && !/PROGRAM TOTALS|below main|libc-start|ld-linux|RunPad|main \[/ {
           print; if (++shown == 20) exit
         }' "$results/$library-$name.inclusive.txt"
  done
}

print_desktop_table | tee "$results/desktop-table.md"
print_desktop_costliest

# The handheld programs on the consoles' processors: the cross build's benchmarks (static, one
# for the Wiz's ARM926 and Linux 2.6.24, one for the F100/F200's ARM920T and Linux 2.4) under
# the emulator at each console's kernel release, their ARM instructions counted by the
# emulator's plugin (bench/qemu_marked_insns.c) between the same marks callgrind uses, on the
# main thread only. The Wiz runs at 533 MHz, the F100/F200 at 200 MHz; at one instruction a
# cycle (a best case: loads, multiplies and cache misses take more) N instructions take N / MHz µs.
echo
echo "Counting ARM instructions on the emulated consoles ..." >&2
bash "$top/scripts/build-arm.sh" >"$results/arm-build.log" 2>&1 || {
  echo "scripts/build-arm.sh failed:" >&2
  tail -n 30 "$results/arm-build.log" >&2
  exit 1
}
arm_plugin=$top/build-emulator/plugins/libqemu_marked_insns.so
# console: its benchmark, emulator options, name in the tables, MHz and frame goal.
declare -A console_bench=([wiz]=thumpa-bench [f100]=thumpa-bench-f100)
declare -A console_options=([wiz]="-r 2.6.24 -cpu arm926" [f100]="-r 2.4.26 -cpu ti925t")
declare -A console_cpu=([wiz]="ARM926, emulated Linux 2.6.24" [f100]="ARM920T, emulated Linux 2.4.26")
declare -A console_mhz=([wiz]=533 [f100]=200)
declare -A console_frame_goal=([wiz]=1500000 [f100]=580000)
arm_bench_of() { echo "$top/build-arm/bench/${console_bench[$1]}"; }
# The address of the benchmark's counting mark, which the plugin watches for.
arm_mark_of() {
  local bench=$1 mark
  mark=$(nm "$bench" | awk '$3 == "ThumpaBenchToggleCounting" { print "0x" $1 }')
  [[ -n $mark ]] || { echo "no ThumpaBenchToggleCounting in $bench" >&2; exit 1; }
  echo "$mark"
}
# Runs CONSOLE's benchmark as NAME (PER: what one count is over), with the mark in $mark and
# the variables in arm_env added to its empty environment.
arm_env=()
arm_count() {
  local console=$1 name=$2 per=$3 bench
  shift 3
  local log=$results/$console-$name.plugin
  bench=$(arm_bench_of "$console")
  # shellcheck disable=SC2086 # the options are a list
  env -i SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "${arm_env[@]}" "$top/build-emulator/qemu-arm" \
    ${console_options[$console]} -plugin "$arm_plugin,mark=$mark" -d plugin -D "$log" \
    "$bench" "$@" >"$results/$console-$name.log" 2>&1 || {
    echo "$bench $* failed under the emulator:" >&2
    tail -n 20 "$results/$console-$name.log" >&2
    exit 1
  }
  awk -v console="$console" -v run="$name" -v per="$per" '
    $1 == "marked" { print console, run ".instructions", $3 / per }
    $1 == "figure" { print console, run "." $2, $3 }' "$log" "$results/$console-$name.log" >>"$figures"
}
for console in wiz f100; do
  mark=$(arm_mark_of "$(arm_bench_of "$console")")
  arm_count "$console" frame "$frames_counted" frames "$frames_counted"
  arm_count "$console" hit "$hits_counted" hits "$hits_counted" "$hit_gap_ms" "$button_hihat"
  arm_count "$console" hit_crash 50 hits 50 "$hit_gap_ms" "$button_crash"
  arm_env=("THUMPA_DIST=$dropped")
  arm_count "$console" hit_dropped "$dropped_hits" hits "$dropped_hits" "$hit_gap_ms" \
    "$button_hihat"
  arm_env=()
done

# A console's figures as a table, each with its goal and ratio.
print_console_table() {
  local console=$1 mhz=${console_mhz[$1]}
  echo "Handheld program on the emulated ${console_cpu[$console]%%,*} ($(date -u +%Y-%m-%d), $(nproc) cores)"
  echo
  echo "| Figure (${console_cpu[$console]}) | Value | At $mhz MHz, 1 instruction a cycle | Goal | Ratio |"
  echo "|---|---|---|---|---|"
  awk -v console="$console" -v mhz="$mhz" -v buffer_us="$buffer_us" \
    -v frame_goal="${console_frame_goal[$console]}" '$1 == console { value[$2] = $3 }
    function thousands(x,   s, out) {
      s = sprintf("%.0f", x); out = ""
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out
    }
    function row(figure, x, goal) {
      printf "| %s | %s | %.0f µs = %.1f %% of the %.2f ms buffer | %s | %.2f |\n", figure,
             thousands(x), x / mhz, x / mhz / buffer_us * 100, buffer_us / 1000, thousands(goal),
             x / goal
    }
    END {
      row("Frame: instructions, mean of " value["frame.frames"], value["frame.instructions"], frame_goal)
      row("Hit (hi-hat): instructions, mean of " value["hit.hits"], value["hit.instructions"], 30000)
      row("Hit (crash, the largest sample): instructions, mean of " value["hit_crash.hits"],
          value["hit_crash.instructions"], 30000)
      printf "| Hit of a dropped-in drum (0.5 s, 24-bit mono at 48 kHz, decoded and resampled): " \
             "instructions, mean of %s | %s | %.0f µs | — | — |\n", value["hit_dropped.hits"],
             thousands(value["hit_dropped.instructions"]), value["hit_dropped.instructions"] / mhz
    }' "$figures"
}

# Where the ARM instructions go when a goal is missed: each counted block put down to its
# function (self cost, as callgrind's self view), the costliest first.
print_console_costliest() {
  local console=$1 bench
  bench=$(arm_bench_of "$console")
  awk -v console="$console" -v frame_goal="${console_frame_goal[$console]}" '
       $1 == console && $2 ~ /^(frame|hit|hit_crash)\.instructions$/ {
         goal = $2 == "frame.instructions" ? frame_goal : 30000
         if ($3 > goal) print substr($2, 1, length($2) - 13)
       }' "$figures" | while read -r name; do
    echo
    echo "Over the goal, $name on the ${console_cpu[$console]%%,*}: costliest functions (self instructions, % of the count)"
    awk '$1 == "block" { print $2, $3 }' "$results/$console-$name.plugin" >"$results/$console-$name.blocks"
    cut -d' ' -f1 "$results/$console-$name.blocks" |
      arm-linux-gnueabi-addr2line -f -e "$bench" | awk 'NR % 2 == 1' |
      paste -d' ' - "$results/$console-$name.blocks" |
      awk '{ cost[$1] += $3; total += $3 }
        END { for (f in cost) printf "%d %.1f %s\n", cost[f], 100 * cost[f] / total, f }' |
      sort -rn | head -n 15 | awk '{ printf "  %12s  %5s %%  %s\n", $1, $2, $3 }' | c++filt
  done
}

{
  print_console_table wiz
  echo
  print_console_table f100
} | tee "$results/console-table.md"
print_console_costliest wiz
print_console_costliest f100

# The figures in docs/performance.md are the last run's.
source "$top/scripts/lib/doc-figures.sh"
write_doc_figures "$top/docs/performance.md" desktop "$results/desktop-table.md"
write_doc_figures "$top/docs/performance.md" console "$results/console-table.md"


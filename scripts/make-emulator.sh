#!/usr/bin/env bash
# Builds the ARM user-mode emulator the handheld tests run under: Debian 12's qemu source with
# scripts/patches/qemu/linux-2.6.24.patch, so that `qemu-arm -r 2.6.24` refuses what the console's
# kernel (Linux 2.6.24) lacked, then scripts/patches/qemu/linux-2.4.26.patch, so that
# `qemu-arm -r 2.4.26` behaves like the original GP2X's kernel (old-ABI calls only), and the
# TCG plugins that count executed instructions.
#   scripts/make-emulator.sh [dir]      (default: build-emulator/ at the top of the checkout)
# Leaves dir/qemu-arm, dir/plugins/libinsn.so (instruction count),
# dir/plugins/libhotblocks.so (the most executed blocks, by address) and
# dir/plugins/libqemu_marked_insns.so (the benchmarks' count between marks), with the plugin
# header in dir/include.
#   dir/qemu-arm -r 2.6.24 -plugin dir/plugins/libinsn.so -d plugin program
# A finished emulator is kept: run again, the script only checks that it is complete.
# Build tools come from Debian packages (scripts/install-deps.sh --tests).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh
source scripts/lib/debian-sources.sh

root=$(realpath -m "${1:-build-emulator}")
# In the order they apply: the 2.4.26 patch builds on the 2.6.24 one.
patch_files=("$PWD/scripts/patches/qemu/linux-2.6.24.patch"
  "$PWD/scripts/patches/qemu/linux-2.4.26.patch")
stamp=$root/.thumpa-emulator
outputs=(qemu-arm plugins/libinsn.so plugins/libhotblocks.so include/qemu-plugin.h)
# Only the ARM Linux user-mode emulator: no system emulation, tools, documentation or
# optional libraries, so the build needs little beyond glib.
configure_flags=(
  --target-list=arm-linux-user --disable-system --disable-tools --disable-docs
  --without-default-features --enable-tcg --enable-plugins --disable-debug-info
)
wanted="qemu patches=$(sha256sum "${patch_files[@]}" | cut -d' ' -f1 | tr '\n' ' ')"
wanted+="flags=${configure_flags[*]}"

emulator_is_complete() {
  local output
  [[ -f $stamp && "$(cat "$stamp")" == "$wanted" ]] || return 1
  for output in "${outputs[@]}"; do
    [[ -s $root/$output ]] || return 1
  done
}

fetch_patched_source() {
  local state=$root/.apt source patch_file
  debian_apt_init "$state" >&2
  source=$(debian_source "$state" "$root/.src" qemu)
  for patch_file in "${patch_files[@]}"; do
    patch -p1 --quiet -d "$source" <"$patch_file" >&2
  done
  echo "$source"
}

build_emulator() {
  local source=$1 build=$root/.build
  mkdir -p "$build"
  (cd "$build" && "$source/configure" "${configure_flags[@]}") >"$root/configure.log" 2>&1 || {
    tail -n 30 "$root/configure.log" >&2
    return 1
  }
  ninja -C "$build" qemu-arm >"$root/build.log" 2>&1 || {
    tail -n 30 "$root/build.log" >&2
    return 1
  }
  install -m 0755 "$build/qemu-arm" "$root/qemu-arm"
  strip "$root/qemu-arm"
}

# The plugins are single files against qemu's plugin header; glib is all they use.
build_plugin() {
  local source=$1 file=$2 name
  name=$(basename "$file" .c)
  mkdir -p "$root/plugins"
  # shellcheck disable=SC2046
  cc -shared -fPIC -O2 -Wall -I"$source/include/qemu" $(pkg-config --cflags glib-2.0) \
    -o "$root/plugins/lib$name.so" "$source/$file" $(pkg-config --libs glib-2.0)
}

# The benchmarks' own plugin (bench/qemu_marked_insns.c), built against the plugin header kept
# beside the emulator, and again whenever its source changes.
build_marked_insns_plugin() {
  local source=$PWD/bench/qemu_marked_insns.c plugin=$root/plugins/libqemu_marked_insns.so hash
  hash=$(sha256sum "$source" | cut -d' ' -f1)
  [[ -s $plugin && "$(cat "$plugin.source" 2>/dev/null)" == "$hash" ]] && return 0
  # shellcheck disable=SC2046
  cc -shared -fPIC -O2 -Wall -Wextra -I"$root/include" $(pkg-config --cflags glib-2.0) \
    -o "$plugin" "$source" $(pkg-config --libs glib-2.0)
  echo "$hash" >"$plugin.source"
}

main() {
  if emulator_is_complete; then
    build_marked_insns_plugin
    echo "Emulator $root is complete"
    return 0
  fi
  start_own_folder "$root" "$stamp"
  local source started=$SECONDS
  source=$(fetch_patched_source)
  echo "Building qemu-arm from $(basename "$source") on $(nproc) cores"
  build_emulator "$source"
  build_plugin "$source" tests/plugin/insn.c
  build_plugin "$source" contrib/plugins/hotblocks.c
  mkdir -p "$root/include"
  cp "$source/include/qemu/qemu-plugin.h" "$root/include/"
  build_marked_insns_plugin
  rm -rf "$root/.src" "$root/.build" "$root/.apt"
  finish_own_folder "$root" "$stamp" "$wanted"
  echo "Emulator ready: $root/qemu-arm ($(du -h "$root/qemu-arm" | cut -f1)," \
    "built in $((SECONDS - started)) s)"
}

main

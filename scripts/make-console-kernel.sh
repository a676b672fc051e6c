#!/usr/bin/env bash
# Builds the Linux kernel the console program is tested on in full-system emulation: qemu's
# versatilepb machine (an ARM926EJ-S, the GP2X Wiz's core) with the console's 320x240 screen.
# Debian 12's linux-source-6.1 (fetched into a private apt state, not installed), its
# versatile_defconfig with scripts/console-kernel/thumpa.config merged over it, our device tree
# scripts/console-kernel/versatile-pb-thumpa.dts, Debian's arm-linux-gnueabi cross compiler.
#   scripts/make-console-kernel.sh [dir]   (default: build-console-kernel/ at the top of the
#                                          checkout)
# Leaves dir/zImage, dir/versatile-pb-thumpa.dtb, dir/config (the final .config), dir/busybox
# (Debian's busybox-static for armel, the guest's shell and tools: tests/fullsystem/) and the
# stamp dir/.thumpa-console-kernel, and prints dir's absolute path as its last line of output:
#   qemu-system-arm -M versatilepb -m 128M -kernel dir/zImage -dtb dir/versatile-pb-thumpa.dtb \
#     -initrd initramfs.cpio -append 'console=ttyAMA0 rdinit=/init' -serial stdio \
#     -display none -no-reboot -audiodev none,id=snd0
# (Without a working audio backend in qemu, the sound FIFO never drains and writes to /dev/dsp
# block for ever; -audiodev wav,id=snd0,path=FILE keeps what was played.)
# The display driver is chosen on the kernel command line (see thumpa.config): add
# initcall_blacklist=pl111_amba_driver_init for the fbdev driver (the default),
# initcall_blacklist=amba_clcdfb_init for the DRM driver.
# Finished kernels are kept outside the checkout, in
# ${THUMPA_CACHE:-${XDG_CACHE_HOME:-~/.cache}/thumpa}/console-kernel/KEY, KEY a hash of the
# source package's and busybox's versions, the configuration fragment, the device tree, this
# script and the compiler's version: when it is there, the script only copies it. The unpacked source and the
# build tree stay in console-kernel/work for the next build (remove it to free about 1.6 GB).
# THUMPA_JOBS sets the number of parallel compile jobs (default: the number of cores). Build
# tools come from Debian packages (scripts/install-deps.sh --tests).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
source scripts/lib/own-folder.sh
source scripts/lib/debian-sources.sh

root=$(realpath -m "${1:-build-console-kernel}")
stamp=$root/.thumpa-console-kernel
fragment=$PWD/scripts/console-kernel/thumpa.config
dts=$PWD/scripts/console-kernel/versatile-pb-thumpa.dts
self=$PWD/scripts/make-console-kernel.sh
package=linux-source-6.1
# The guest's only program besides ours: Debian's static busybox for the console's ABI.
busybox_package=busybox-static
cross=arm-linux-gnueabi-
dtb_name=versatile-pb-thumpa.dtb
outputs=(zImage "$dtb_name" config busybox)
cache=${THUMPA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thumpa}/console-kernel
apt_state=$cache/apt-armel
work=$cache/work
jobs=${THUMPA_JOBS:-$(nproc)}

say() { echo "$@" >&2; }

# Debian's static busybox (armel) of that version, unpacked, into `dir`.
fetch_busybox() {
  local version=$1 dir=$2 debs=$work/busybox-debs
  rm -rf "$debs"
  debian_download "$apt_state" "$debs" "$busybox_package=$version" >&2
  dpkg-deb -x "$(find "$debs" -name "${busybox_package}_*.deb" | head -n 1)" "$debs/root"
  install -m 755 "$debs/root/bin/busybox" "$dir/busybox"
  rm -rf "$debs"
}

entry_is_complete() {
  local dir=$1 wanted=$2 file output
  file=$dir/$(basename "$stamp")
  [[ -f $file && "$(cat "$file")" == "$wanted" ]] || return 1
  for output in "${outputs[@]}"; do
    [[ -s $dir/$output ]] || return 1
  done
}

# The unpacked source of the package's version, in work/; another version's source and build
# tree are removed first.
unpack_source() {
  local version=$1 deb
  if [[ -f $work/source-version && "$(cat "$work/source-version")" == "$version" ]]; then
    return 0
  fi
  rm -rf "$work"
  mkdir -p "$work"
  debian_download "$apt_state" "$work/deb" "$package=$version" >&2
  deb=$(find "$work/deb" -name "${package}_*.deb" | head -n 1)
  [[ -n $deb ]] || { say "could not fetch $package $version"; return 1; }
  say "Unpacking $(basename "$deb")"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/src/$package.tar.xz" | tar -xJf - -C "$work"
  rm -rf "$work/deb"
  echo "$version" >"$work/source-version"
}

kmake() {
  make -C "$work/$package" O="$work/build" ARCH=arm CROSS_COMPILE="$cross" \
    KBUILD_BUILD_USER=thumpa KBUILD_BUILD_HOST=thumpa "$@"
}

# Every line of the fragment, as it stands in the final configuration: "CONFIG_X=v" exactly,
# "# CONFIG_X is not set" as any line that does not set it (an option whose dependencies are
# off is not written at all).
check_config() {
  local config=$1 line name got failed=0
  while IFS= read -r line; do
    if [[ $line =~ ^(CONFIG_[A-Za-z0-9_]+)=.*$ ]]; then
      name=${BASH_REMATCH[1]}
      grep -qxF -- "$line" "$config" && continue
    elif [[ $line =~ ^#\ (CONFIG_[A-Za-z0-9_]+)\ is\ not\ set$ ]]; then
      name=${BASH_REMATCH[1]}
      grep -q "^$name=" "$config" || continue
    else
      continue
    fi
    got=$(grep -E "^(# )?${name}[= ]" "$config" || echo "nothing (its dependencies are off)")
    say "configuration: asked for '$line', got '$got'"
    failed=1
  done <"$fragment"
  return "$failed"
}

# The device tree, compiled as the kernel compiles its own: the C preprocessor with the
# kernel's include paths, then the kernel's dtc.
build_dtb() {
  local src=$work/$package build=$work/build
  gcc -E -nostdinc -I"$src/scripts/dtc/include-prefixes" -I"$src/arch/arm/boot/dts" \
    -undef -D__DTS__ -x assembler-with-cpp -o "$build/$dtb_name.dts.tmp" "$dts"
  "$build/scripts/dtc/dtc" -I dts -O dtb -b 0 -o "$build/$dtb_name" \
    -i "$src/arch/arm/boot/dts" -i "$src/scripts/dtc/include-prefixes" \
    -Wno-interrupt_provider -Wno-unit_address_vs_reg -Wno-avoid_unnecessary_addr_size \
    -Wno-alias_paths -Wno-graph_child_address -Wno-simple_bus_reg -Wno-unique_unit_address \
    "$build/$dtb_name.dts.tmp"
}

build_kernel() {
  local version=$1 log=$work/build.log
  unpack_source "$version"
  mkdir -p "$work/build"
  say "Building Linux $version (zImage, $dtb_name) with $jobs jobs; load average" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  {
    kmake versatile_defconfig
    (cd "$work/build" && "$work/$package/scripts/kconfig/merge_config.sh" -m .config "$fragment")
    kmake olddefconfig
  } >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    return 1
  }
  check_config "$work/build/.config" || {
    say "the configuration fragment $fragment did not take: see $work/build/.config"
    return 1
  }
  kmake -j"$jobs" zImage >>"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    return 1
  }
  build_dtb
}

main() {
  local version busybox_version key entry wanted started
  debian_refresh_lists "$apt_state" armel
  version=$(debian_version "$apt_state" "$package")
  busybox_version=$(debian_version "$apt_state" "$busybox_package")
  key=$({
    echo "$package $version"
    echo "$busybox_package $busybox_version"
    "${cross}gcc" --version | head -n 1
    cat "$fragment" "$dts" "$self"
  } | sha256sum | cut -c1-16)
  entry=$cache/$key
  wanted="console-kernel $key $package $version $busybox_package $busybox_version"

  if ! entry_is_complete "$root" "$wanted"; then
    mkdir -p "$cache"
    # One build at a time in the cache.
    exec 9>"$cache/.lock"
    flock 9
    if ! entry_is_complete "$entry" "$wanted"; then
      started=$SECONDS
      build_kernel "$version"
      rm -rf "$entry.partial"
      mkdir -p "$entry.partial"
      cp "$work/build/arch/arm/boot/zImage" "$work/build/$dtb_name" "$entry.partial/"
      cp "$work/build/.config" "$entry.partial/config"
      fetch_busybox "$busybox_version" "$entry.partial"
      echo "$wanted" >"$entry.partial/$(basename "$stamp")"
      rm -rf "$entry"
      mv "$entry.partial" "$entry"
      say "Kernel built in $((SECONDS - started)) s (load average now" \
        "$(cut -d' ' -f1-3 /proc/loadavg)): $entry"
    fi
    exec 9>&-
    start_own_folder "$root" "$stamp"
    cp "${outputs[@]/#/$entry/}" "$root/"
    finish_own_folder "$root" "$stamp" "$wanted"
  fi
  say "Linux $version for versatilepb: zImage $(du -h "$root/zImage" | cut -f1), key $key"
  echo "$root"
}

main

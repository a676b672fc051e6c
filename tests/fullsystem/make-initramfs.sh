#!/usr/bin/env bash
# Packs the emulated console's initramfs: Debian's static busybox (armel) as its only program
# besides ours, tests/fullsystem/init as /init, the stand-in launcher at /usr/gp2x/gp2xmenu, and
# the SD card package unzipped at the card's root /mnt/sd (game/thumpa/ and game/thumpa.ini), as
# a console owner unzips it.
#   make-initramfs.sh <busybox> <thumpa-handheld.zip> <out.cpio.gz>
set -euo pipefail
busybox=$1 zip=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,tmp,mnt/sd,usr/gp2x}
install -m 755 "$busybox" "$root/bin/busybox"
install -m 755 "$here/init" "$root/init"
install -m 755 "$here/gp2xmenu" "$root/usr/gp2x/gp2xmenu"
unzip -q "$zip" -d "$root/mnt/sd"
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) | gzip -1 >"$out.part"
mv "$out.part" "$out"

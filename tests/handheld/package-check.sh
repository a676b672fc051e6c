#!/usr/bin/env bash
# Checks the SD card package that scripts/package-handheld.sh packs:
#   tests/handheld/package-check.sh <zip>
# Unpacks it and checks that everything sits in one thumpa/ folder: the two ARM programs and the
# menu entry, executable; that the menu entry, run with sh from another folder, starts the
# program in its own folder (with a stand-in program in a copy); the 32x32 PNG icon, README.txt,
# the licence notices naming every library built in, the font, Thumpa's MIT licence and the drum
# kit's own paragraph, the title picture, the eight drum samples and the self-test media, each
# by its file format's signature. Prints one FAIL line for each fault and exits 1 if there was
# any, else prints PASS and exits 0.
set -euo pipefail

source "$(dirname "$0")/../support/checks.sh"
source "$(dirname "$0")/../drum-kit-notice.sh"

# The first `count` bytes of a file from `offset`, as lower-case hex with no spaces.
hex_bytes() {
  local file=$1 offset=$2 count=$3
  od -An -v -tx1 -j "$offset" -N "$count" "$file" 2>/dev/null | tr -d ' \n'
}

# The file exists and holds `hex` at `offset`.
expect_signature() {
  local file=$1 offset=$2 hex=$3 what=$4
  if [[ ! -f $file ]]; then
    fail "${file#"$root"/} is missing ($what)"
  elif [[ $(hex_bytes "$file" "$offset" $((${#hex} / 2))) != "$hex" ]]; then
    fail "${file#"$root"/} is not $what"
  fi
}

check_layout() {
  local zip=$1 outside
  outside=$(unzip -Z1 "$zip" | grep -v '^thumpa/' || true)
  [[ -z $outside ]] || fail "entries outside thumpa/: $(echo "$outside" | head -3 | tr '\n' ' ')"
}

# A static ARM program: ELF, 32-bit little-endian, machine 40 (ARM), executable bits kept.
check_program() {
  local file=$root/thumpa/$1
  expect_signature "$file" 0 7f454c460101 "a 32-bit little-endian ELF file"
  [[ -f $file ]] || return 0
  [[ $(hex_bytes "$file" 18 2) == 2800 ]] || fail "$1 is not an ARM program"
  [[ -x $file ]] || fail "$1 lost its executable bits in the zip"
}

# Runs the menu entry the way the menu would, from another folder, in a copy of the folder
# whose thumpa only records where it was started and with what: the program's status (7) is the
# entry's where there is no launcher to go back to (that the entry starts the launcher, also
# when thumpa is missing or dies, is checked on an emulated console: fullsystem.*).
check_menu_entry() {
  local entry=$root/thumpa/thumpa.gpe card copy shell how
  [[ -f $entry ]] || {
    fail "thumpa.gpe is missing"
    return 0
  }
  [[ -x $entry ]] || fail "thumpa.gpe lost its executable bits in the zip"
  [[ $(head -n 1 "$entry") == "#!/bin/sh" ]] || fail "thumpa.gpe does not start with #!/bin/sh"
  # A space in the card's path: an entry that forgets its quotes breaks on it.
  card="$scratch/sd card"
  copy=$card/game/thumpa
  mkdir -p "$card/game"
  cp -R "$root/thumpa" "$copy"
  record=$scratch/started
  for program in thumpa thumpa-f100; do
    cat >"$copy/$program" <<EOF
#!/bin/sh
{ pwd -P; echo "\$#:\$*"; echo $program; } >"$record"
exit 7
EOF
    chmod 755 "$copy/$program"
  done
  expected=$(cd "$copy" && pwd -P)
  # The console is told by its kernel: a stand-in uname answers for it.
  for release in 2.6.24:thumpa 2.4.26:thumpa-f100 3.4.0:thumpa; do
    expected_program=${release#*:}
    console_path=$scratch/uname-${release%%:*}
    mkdir -p "$console_path"
    printf '#!/bin/sh\necho %s\n' "${release%%:*}" >"$console_path/uname"
    chmod 755 "$console_path/uname"
    for shell in sh dash bash; do
      command -v "$shell" >/dev/null || continue
      # By absolute path from /, by a relative path from the card's top, and as
      # `sh thumpa.gpe` from its own folder.
      for how in absolute relative bare; do
        case $how in
        absolute) run_entry "$shell thumpa.gpe ($how path)" / "$shell" "$copy/thumpa.gpe" ;;
        relative) run_entry "$shell thumpa.gpe ($how path)" "$card" "$shell" game/thumpa/thumpa.gpe ;;
        bare) run_entry "$shell thumpa.gpe ($how path)" "$copy" "$shell" thumpa.gpe ;;
        esac
      done
    done
    # Started directly, as a program, through its #! line.
    if [[ -x $entry ]]; then
      run_entry "thumpa.gpe run as a program" / "$copy/thumpa.gpe"
    fi
  done
}

# Starts `command...` in `folder` with two arguments, one with a space, and checks what the
# stand-in thumpa recorded against $expected: its folder and its arguments, and the status the
# command returned.
run_entry() {
  local what=$1 folder=$2 status=0
  shift 2
  rm -f "$record"
  (cd "$folder" && PATH=$console_path:$PATH "$@" one "two words" >/dev/null 2>&1) || status=$?
  what+=" under Linux ${release%%:*}"
  if [[ ! -f $record ]]; then
    fail "$what did not start $expected_program"
    return 0
  fi
  [[ $(sed -n 3p "$record") == "$expected_program" ]] ||
    fail "$what started $(sed -n 3p "$record"), not $expected_program"
  [[ $(sed -n 1p "$record") == "$expected" ]] ||
    fail "$what started thumpa in $(sed -n 1p "$record"), not in its own folder"
  [[ $(sed -n 2p "$record") == "2:one two words" ]] ||
    fail "$what passed the arguments as '$(sed -n 2p "$record")'"
  [[ $status -eq 7 ]] || fail "$what returned status $status, not thumpa's 7"
}

# A PNG whose IHDR says 32 x 32.
check_icon() {
  local icon=$root/thumpa/thumpa.png
  expect_signature "$icon" 0 89504e470d0a1a0a "a PNG picture (thumpa.png)"
  [[ -f $icon ]] || return 0
  [[ $(hex_bytes "$icon" 12 4) == 49484452 ]] || fail "thumpa.png has no IHDR chunk first"
  [[ $(hex_bytes "$icon" 16 8) == 0000002000000020 ]] ||
    fail "thumpa.png is not 32x32 (IHDR width, height: $(hex_bytes "$icon" 16 8))"
}

check_texts() {
  local readme=$root/thumpa/README.txt word
  if [[ ! -s $readme ]]; then
    fail "README.txt is missing or empty"
  else
    for word in thumpa.gpe START thumpa-selftest thumpa-f100 F100 F200 Wiz Caanoo; do
      grep -q -- "$word" "$readme" || fail "README.txt does not mention $word"
    done
    ! LC_ALL=C grep -q -P '[^\x00-\x7F]' "$readme" || fail "README.txt is not plain ASCII"
  fi
}

# LICENSES.txt names every library built in and the font, says what the GPL part means, and
# each Debian source package's licence folder is there and not empty.
check_licences() {
  local index=$root/thumpa/LICENSES.txt name package
  if [[ ! -s $index ]]; then
    fail "LICENSES.txt is missing or empty"
    return 0
  fi
  for name in "SDL 1.2" SDL_image SDL_mixer SDL_ttf SDL_gfx libpng libjpeg-turbo zlib FreeType \
    libogg Tremor libmikmod libmad musl "libstdc++" DejaVu "GPL version 2 or later"; do
    grep -q -F -- "$name" "$index" || fail "LICENSES.txt does not name $name"
  done
  for package in libsdl1.2 sdl-image1.2 sdl-mixer1.2 sdl-ttf2.0 sdlgfx libpng1.6 libjpeg-turbo \
    zlib freetype libogg libvorbisidec libmikmod libmad musl gcc fonts-dejavu-core; do
    [[ -n "$(ls -A "$root/thumpa/LICENSES/$package" 2>/dev/null)" ]] ||
      fail "LICENSES/$package/ is missing or empty"
  done
  for name in GPL-2 GPL-3 LGPL-2 LGPL-2.1; do
    [[ -s $root/thumpa/LICENSES/common-licenses/$name ]] ||
      fail "LICENSES/common-licenses/$name is missing"
  done
  check_own_licence "$index"
  check_drum_kit "$index" "$root/thumpa"
}

# Thumpa's own files are named as MIT, with the licence's text where the notice says.
check_own_licence() {
  local index=$1 licence=$root/thumpa/LICENSES/thumpa/LICENSE
  grep -q -F "LICENSES/thumpa/LICENSE" "$index" || fail "LICENSES.txt does not name LICENSES/thumpa/LICENSE"
  grep -q -F "MIT licence" "$index" || fail "LICENSES.txt does not say Thumpa's own files are MIT"
  grep -q -F "Permission is hereby granted, free of charge" "$licence" 2>/dev/null ||
    fail "LICENSES/thumpa/LICENSE is missing or not the MIT licence"
}

check_media() {
  local t=$root/thumpa drum
  expect_signature "$t/font.dat" 0 00010000 "a TrueType font (font.dat)"
  expect_signature "$t/drum.bmp" 0 424d "a BMP picture (drum.bmp)"
  for drum in kck1 snr1 snr2 hih1 crs1 rid1 tom1 tom2; do
    expect_signature "$t/data/$drum.wav" 8 57415645 "a WAV sound (data/$drum.wav)"
  done
  expect_signature "$t/sdltest/sdltest.png" 0 89504e470d0a1a0a "a PNG picture"
  expect_signature "$t/sdltest/sdltest.bmp" 0 424d "a BMP picture"
  expect_signature "$t/sdltest/sdltest.jpg" 0 ffd8ff "a JPEG picture"
  expect_signature "$t/sdltest/sound.wav" 8 57415645 "a WAV sound"
  expect_signature "$t/sdltest/music.ogg" 0 4f676753 "an Ogg stream"
  expect_signature "$t/sdltest/music.mod" 1080 4d2e4b2e "a 4-channel ProTracker module"
  # An MP3 starts with an ID3 tag or straight with a frame sync.
  if [[ ! -f $t/sdltest/music.mp3 ]]; then
    fail "sdltest/music.mp3 is missing"
  elif [[ $(hex_bytes "$t/sdltest/music.mp3" 0 3) != 494433 &&
    $(hex_bytes "$t/sdltest/music.mp3" 0 1) != ff ]]; then
    fail "sdltest/music.mp3 is not an MP3 stream"
  fi
}

main() {
  [[ $# -eq 1 ]] || {
    echo "usage: $0 <zip>" >&2
    exit 2
  }
  local zip=$1
  [[ -f $zip ]] || {
    echo "FAIL: no package $zip"
    exit 1
  }
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  root=$scratch/unpacked
  mkdir -p "$root"
  unzip -q "$zip" -d "$root" || {
    echo "FAIL: $zip does not unpack"
    exit 1
  }
  check_layout "$zip"
  check_program thumpa
  check_program thumpa-selftest
  check_program thumpa-f100
  check_program thumpa-selftest-f100
  check_menu_entry
  check_icon
  check_texts
  check_licences
  check_media
  end_checks "PASS: $zip holds the complete SD card folder thumpa/" "fault(s) in $zip"
}

main "$@"

#!/usr/bin/env bash
# Checks the SD card package that scripts/package-handheld.sh packs:
#   tests/handheld/package-check.sh <zip> <readelf>
# Unpacks it as a console owner unzips it at the card's root and checks that everything sits
# under game/: the program folder game/thumpa/ and, beside it, the Wiz's and Caanoo's Games menu
# entry game/thumpa.ini, whose [info] names Thumpa and whose path= and icon= (taken from game/)
# name files of the package: the executable menu entry .gpe and a PNG picture. In the folder:
# the four ARM programs, executable and stripped (no symbols, no debugging information; the ARM
# attributes kept), and the menu entry, executable; that the menu entry, run with sh from
# another folder, starts the program in its own folder (with a stand-in program in a copy); the
# 32x32 PNG icon, README.txt, the licence notices naming every library built in, the font,
# Thumpa's MIT licence and the drum kit's own paragraph, the title picture, the eight drum
# samples and the self-test media, each by its file format's signature. Prints one FAIL line for
# each fault and exits 1 if there was any, else prints PASS and exits 0.
#   tests/handheld/package-check.sh --damaged <zip> <readelf> <thumpa as linked>
# Shows that the check finds faults: for each damage in the table below (damages) it unpacks a
# copy of the package, damages it, packs it again and expects the check to fail with the FAIL
# line the damage calls for; the undamaged copy must pass. <thumpa as linked> is the unstripped
# program of the build folder. Prints one line a case and exits 1 if any case went otherwise.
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

# Everything under game/, and nothing in game/ but the folder and its menu entry: whatever else
# the zip put there would show in the consoles' menus.
check_layout() {
  local zip=$1 outside beside
  outside=$(unzip -Z1 "$zip" | grep -v '^game/' || true)
  [[ -z $outside ]] || fail "entries outside game/: $(echo "$outside" | head -3 | tr '\n' ' ')"
  beside=$(unzip -Z1 "$zip" | grep -E '^game/[^/]+/?$' | grep -vxE 'game/thumpa/|game/thumpa\.ini' ||
    true)
  [[ -z $beside ]] ||
    fail "game/ holds $(echo "${beside//game\//}" | head -3 | tr '\n' ' ')beside thumpa/ and thumpa.ini"
}

# The Games menu's entry game/thumpa.ini: [info] on its first line, then name=, path= and icon=
# once each with a quoted value (blank lines aside, nothing else); name= is Thumpa, path= the
# executable menu entry, a .gpe, icon= a PNG picture, both files of the package named from game/.
check_ini() {
  local ini=$root/game/thumpa.ini line key number=0 file
  local -A values=()
  if [[ ! -f $ini ]]; then
    fail "game/thumpa.ini is missing"
    return 0
  fi
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if [[ $number -eq 1 ]]; then
      [[ $line == "[info]" ]] || fail "game/thumpa.ini does not start with [info] (but '$line')"
    elif [[ $line =~ ^(name|path|icon)=\"([^\"]*)\"$ ]]; then
      key=${BASH_REMATCH[1]}
      [[ -z ${values[$key]+given} ]] || fail "game/thumpa.ini gives $key= twice"
      values[$key]=${BASH_REMATCH[2]}
    elif [[ -n $line ]]; then
      fail "game/thumpa.ini's line $number is not name=, path= or icon= with a quoted value: '$line'"
    fi
  done <"$ini"
  if [[ -z ${values[name]+given} ]]; then
    fail "game/thumpa.ini has no name="
  elif [[ ${values[name]} != Thumpa ]]; then
    fail "game/thumpa.ini's name= is '${values[name]}', not Thumpa"
  fi
  if ini_file path "${values[path]-}"; then
    file=$ini_target
    [[ $file == *.gpe ]] || fail "game/thumpa.ini's path= (${values[path]}) is not a .gpe"
    [[ -x $root/$file ]] || fail "game/thumpa.ini's path= names $file, which is not executable"
    [[ $(head -n 1 "$root/$file" | tr -d '\0') == "#!/bin/sh" ]] ||
      fail "game/thumpa.ini's path= names $file, which is not a menu entry (#!/bin/sh)"
  fi
  if ini_file icon "${values[icon]-}"; then
    file=$ini_target
    expect_signature "$root/$file" 0 89504e470d0a1a0a "a PNG picture (icon= of game/thumpa.ini)"
  fi
}

# Sets ini_target to the file the INI's `key` names with `value`, a path taken from game/, as a
# path in the package (game/...); fails if there is none.
ini_file() {
  local key=$1 value=$2 problem=
  if [[ -z $value ]]; then
    problem=" has no $key="
  elif [[ $value != /* ]]; then
    problem="'s $key= ($value) does not start with / (it is taken from game/)"
  elif [[ /$value/ == */../* || /$value/ == */./* || $value == *//* || $value == */ ]]; then
    problem="'s $key= ($value) is not a plain path below game/"
  elif [[ ! -f $root/game$value ]]; then
    problem="'s $key= names game$value, which is not in the package"
  fi
  if [[ -n $problem ]]; then
    fail "game/thumpa.ini$problem"
    return 1
  fi
  ini_target=game$value
}

# A static ARM program: ELF, 32-bit little-endian, machine 40 (ARM), executable bits kept;
# stripped: no symbol table and no debugging information (the build folder keeps the programs
# with them), but its ARM attributes, which say the core it needs.
check_program() {
  local file=$folder/$1 sections names debug
  expect_signature "$file" 0 7f454c460101 "a 32-bit little-endian ELF file"
  [[ -f $file ]] || return 0
  [[ $(hex_bytes "$file" 18 2) == 2800 ]] || fail "$1 is not an ARM program"
  [[ -x $file ]] || fail "$1 lost its executable bits in the zip"
  if ! sections=$("$readelf" -S -W "$file" 2>&1); then
    fail "$readelf cannot list the sections of $1: $sections"
    return 0
  fi
  names=$(sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p' <<<"$sections")
  if grep -qxF .symtab <<<"$names"; then
    fail "$1 is not stripped: it has a symbol table"
  fi
  debug=$(grep -x '\.debug_.*' <<<"$names" | tr '\n' ' ' || true)
  [[ -z $debug ]] || fail "$1 is not stripped: it has debugging information (${debug% })"
  grep -qxF .ARM.attributes <<<"$names" || fail "$1 has no ARM attributes (.ARM.attributes)"
}

# Runs the menu entry the way the menu would, from another folder, in a copy of the folder
# whose thumpa only records where it was started and with what: the program's status (7) is the
# entry's where there is no launcher to go back to (that the entry starts the launcher, also
# when thumpa is missing or dies, is checked on an emulated console: fullsystem.*).
check_menu_entry() {
  local entry=$folder/thumpa.gpe card copy shell how
  [[ -f $entry ]] || {
    fail "game/thumpa/thumpa.gpe is missing"
    return 0
  }
  [[ -x $entry ]] || fail "thumpa.gpe lost its executable bits in the zip"
  [[ $(head -n 1 "$entry") == "#!/bin/sh" ]] || fail "thumpa.gpe does not start with #!/bin/sh"
  # The card as unzipped, at a path with a space: an entry that forgets its quotes breaks on it.
  card="$scratch/sd card"
  copy=$card/game/thumpa
  cp -R "$root" "$card"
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
  local icon=$folder/thumpa.png
  expect_signature "$icon" 0 89504e470d0a1a0a "a PNG picture (thumpa.png)"
  [[ -f $icon ]] || return 0
  [[ $(hex_bytes "$icon" 12 4) == 49484452 ]] || fail "thumpa.png has no IHDR chunk first"
  [[ $(hex_bytes "$icon" 16 8) == 0000002000000020 ]] ||
    fail "thumpa.png is not 32x32 (IHDR width, height: $(hex_bytes "$icon" 16 8))"
}

check_texts() {
  local readme=$folder/README.txt word
  if [[ ! -s $readme ]]; then
    fail "README.txt is missing or empty"
  else
    for word in game/thumpa/thumpa.gpe thumpa.ini START HOME Games "Game browser" \
      thumpa-selftest thumpa-f100 F100 F200 Wiz Caanoo; do
      grep -q -- "$word" "$readme" || fail "README.txt does not mention $word"
    done
    ! LC_ALL=C grep -q -P '[^\x00-\x7F]' "$readme" || fail "README.txt is not plain ASCII"
  fi
}

# LICENSES.txt names every library built in and the font, says what the GPL part means, and
# each Debian source package's licence folder is there and not empty.
check_licences() {
  local index=$folder/LICENSES.txt name package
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
    [[ -n "$(ls -A "$folder/LICENSES/$package" 2>/dev/null)" ]] ||
      fail "LICENSES/$package/ is missing or empty"
  done
  for name in GPL-2 GPL-3 LGPL-2 LGPL-2.1; do
    [[ -s $folder/LICENSES/common-licenses/$name ]] ||
      fail "LICENSES/common-licenses/$name is missing"
  done
  check_own_licence "$index"
  check_drum_kit "$index" "$folder"
}

# Thumpa's own files are named as MIT, with the licence's text where the notice says.
check_own_licence() {
  local index=$1 licence=$folder/LICENSES/thumpa/LICENSE
  grep -q -F "LICENSES/thumpa/LICENSE" "$index" || fail "LICENSES.txt does not name LICENSES/thumpa/LICENSE"
  grep -q -F "MIT licence" "$index" || fail "LICENSES.txt does not say Thumpa's own files are MIT"
  grep -q -F "Permission is hereby granted, free of charge" "$licence" 2>/dev/null ||
    fail "LICENSES/thumpa/LICENSE is missing or not the MIT licence"
}

check_media() {
  local t=$folder drum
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

# Unpacks and checks `zip`.
check_package() {
  local zip=$1
  [[ -f $zip ]] || {
    echo "FAIL: no package $zip"
    exit 1
  }
  scratch=$(mktemp -d) # global: the exit trap reads it
  trap 'rm -rf "$scratch"' EXIT
  root=$scratch/unpacked
  folder=$root/game/thumpa
  mkdir -p "$root"
  unzip -q "$zip" -d "$root" || {
    echo "FAIL: $zip does not unpack"
    exit 1
  }
  check_layout "$zip"
  check_ini
  check_program thumpa
  check_program thumpa-selftest
  check_program thumpa-f100
  check_program thumpa-selftest-f100
  check_menu_entry
  check_icon
  check_texts
  check_licences
  check_media
  end_checks "PASS: $zip holds the complete SD card folder game/thumpa/ and its menu entry" \
    "fault(s) in $zip"
}

# name | command run at the root of the unpacked package (no | in it; $linked is the program as
# linked) | what the FAIL line says (an extended regular expression; none: the check passes)
damages=(
  "undamaged|true|"
  "path= to a missing file|sed -i 's#^path=.*#path=\"/thumpa/thumpa-gone.gpe\"#' game/thumpa.ini|path= names game/thumpa/thumpa-gone.gpe, which is not in the package"
  "path= to the program, not the .gpe|sed -i 's#^path=.*#path=\"/thumpa/thumpa\"#' game/thumpa.ini|path= \(/thumpa/thumpa\) is not a .gpe"
  "path= to a .gpe that cannot run|install -m 644 game/thumpa/thumpa.gpe game/thumpa/still.gpe && sed -i 's#^path=.*#path=\"/thumpa/still.gpe\"#' game/thumpa.ini|names game/thumpa/still.gpe, which is not executable"
  "path= out of game/ and back|sed -i 's#^path=.*#path=\"/../game/thumpa/thumpa.gpe\"#' game/thumpa.ini|path= \(/../game/thumpa/thumpa.gpe\) is not a plain path"
  "path= not from game/|sed -i 's#^path=.*#path=\"thumpa/thumpa.gpe\"#' game/thumpa.ini|path= \(thumpa/thumpa.gpe\) does not start with /"
  "icon= to a missing file|sed -i 's#^icon=.*#icon=\"/thumpa/icon.png\"#' game/thumpa.ini|icon= names game/thumpa/icon.png, which is not in the package"
  "icon= to a BMP picture|sed -i 's#^icon=.*#icon=\"/thumpa/drum.bmp\"#' game/thumpa.ini|game/thumpa/drum.bmp is not a PNG picture"
  "icon= gone|sed -i '/^icon=/d' game/thumpa.ini|has no icon="
  "name= changed|sed -i 's#^name=.*#name=\"Drums\"#' game/thumpa.ini|name= is 'Drums', not Thumpa"
  "the section renamed|sed -i 's#^\\[info\\]\$#[game]#' game/thumpa.ini|does not start with \\[info\\]"
  "a key given twice|echo 'name=\"Thumpa\"' >>game/thumpa.ini|gives name= twice"
  "a key the check does not know|echo 'exec=\"/thumpa/thumpa\"' >>game/thumpa.ini|line 5 is not name=, path= or icon="
  "a value without quotes|sed -i 's#^path=\"\\(.*\\)\"\$#path=\\1#' game/thumpa.ini|line 3 is not name=, path= or icon=.*'path=/thumpa/thumpa.gpe'"
  "the INI gone|rm game/thumpa.ini|game/thumpa.ini is missing"
  "the INI in the folder, not beside it|mv game/thumpa.ini game/thumpa/|game/thumpa.ini is missing"
  "the old layout: thumpa/ at the top|mv game/thumpa . && rm -r game|entries outside game/: thumpa/"
  "a file beside game/|cp game/thumpa/README.txt .|entries outside game/: README.txt"
  "a file in game/ beside the folder|cp game/thumpa/README.txt game/|game/ holds README.txt beside thumpa/ and thumpa.ini"
  "thumpa as linked, not stripped|cp \"\$linked\" game/thumpa/thumpa|thumpa is not stripped: it has a symbol table"
)

# Damages copies of `zip` as the table says and checks each with this script.
check_damages() {
  local zip=$1 entry name damage expected damaged output status i=0
  scratch=$(mktemp -d) # global: the exit trap reads it
  trap 'rm -rf "$scratch"' EXIT
  for entry in "${damages[@]}"; do
    IFS='|' read -r name damage expected <<<"$entry"
    i=$((i + 1))
    damaged=$scratch/$i.zip
    damaged_zip "$zip" "$damage" "$damaged"
    status=0
    output=$(bash "$here/package-check.sh" "$damaged" "$readelf") || status=$?
    judge_damage "$name" "$expected" "$status" "$output"
    rm -f "$damaged"
  done
  end_damage_cases
  echo "PASS: every damage is found, and the undamaged package passes"
}

main() {
  local usage="usage: $0 <zip> <readelf> | --damaged <zip> <readelf> <thumpa as linked>"
  here=$(cd "$(dirname "$0")" && pwd)
  if [[ ${1:-} == --damaged ]]; then
    [[ $# -eq 4 ]] || {
      echo "$usage" >&2
      exit 2
    }
    readelf=$3
    linked=$(realpath "$4")
    [[ -f $linked ]] || {
      echo "FAIL: no program $4"
      exit 1
    }
    check_damages "$2"
  else
    [[ $# -eq 2 ]] || {
      echo "$usage" >&2
      exit 2
    }
    readelf=$2
    check_package "$1"
  fi
}

main "$@"

#!/usr/bin/env bash
# Completes the program folder of the Windows build and packs it:
#   scripts/package-windows.sh <dist folder> <windows libs prefix> <zip path> <drum kit's licence>
# Into the folder (the Windows build's THUMPA_DIST, holding the stripped thumpa-desktop.exe and
# thumpa-selftest.exe and the media) it copies the DLLs the programs load, stripped, found by
# walking their PE import tables (x86_64-w64-mingw32-objdump -p) and those of every DLL they
# bring in: each from the prefix's bin/ (scripts/make-windows-libs.sh), else from the cross
# compiler's own folders; a DLL found in neither is taken to be Windows' own and is named on the
# way. It writes README.txt for a Windows user (plain ASCII with CRLF line ends; the keys are
# taken from the Controls table of the top README.md) and the licence notices: LICENSES.txt,
# which says what is under which licence (each library's from its recipe in scripts/packages/,
# each DLL under the recipe whose import library names it), and LICENSES/ with the full texts,
# taken from <prefix>/share/licenses/<Debian source package>/, from the Debian copyright files of
# the cross compiler's runtime that is linked into the programs (GCC's and MinGW-w64's), from
# Thumpa's LICENSE, the font's Debian package and /usr/share/common-licenses; LICENSES/drum-kit/,
# which comes with the drum samples, is kept. The paragraphs both desktop folders share are in
# scripts/lib/notices.sh. Then it packs <zip path>, to be unzipped anywhere: the folder as
# thumpa/, with fixed times and sorted entries, so the same folder always gives the same bytes.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/notices.sh"
source "$top/scripts/lib/zip-folder.sh"

host=x86_64-w64-mingw32
objdump=${OBJDUMP:-$host-objdump}
strip=${STRIP:-$host-strip}
dlltool=${DLLTOOL:-$host-dlltool}
programs=(thumpa-desktop.exe thumpa-selftest.exe)
# What the programs read, beside them.
media=(font.dat drum.bmp data sdltest)
# The cross compiler's runtime DLLs, should a library need one (the programs link the runtime
# in), and where they are: its own folder and its C library's. Those folders hold other
# packages' DLLs too (Debian's own zlib1.dll), which are never taken.
compiler_dlls_known=(libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll libatomic-1.dll
  libssp-0.dll libgomp-1.dll libquadmath-0.dll)
compiler_dll_folders=("/usr/$host/lib")
# The Debian packages whose copyright files cover what the compiler links into every program:
# GCC's libgcc and libstdc++ (source package gcc-mingw-w64) and MinGW-w64's start-up code, C
# runtime helpers and POSIX threads (source package mingw-w64).
declare -A runtime_copyright=(
  [gcc-mingw-w64]=/usr/share/doc/g++-mingw-w64-x86-64-posix/copyright
  [mingw-w64]=/usr/share/doc/mingw-w64-x86-64-dev/copyright
)
common_licenses=(GPL-2 GPL-3 LGPL-2 LGPL-2.1)
# 2000-01-01 00:00 UTC: every file's time in the zip, and the DLLs' PE time stamps.
fixed_time=946684800

fail() {
  echo "package-windows: $*" >&2
  exit 1
}

# The Debian source packages of the libraries, in the order LICENSES.txt lists them (each
# after those it is built against), with the name and licence their recipes in scripts/packages/
# give, and the DLL each of the libraries a program links of them is (from its import library);
# the recipes read as their windows flavour, what they build and link for Windows.
export RECIPE_FLAVOUR=windows
source "$top/scripts/lib/packages.sh"
declare -A library_name library_licence package_dlls dll_package
libraries=()
load_libraries() {
  local prefix=$1 name link import dll
  for name in $(package_names); do
    package_load "$name"
    [[ $tests_only == yes || $toolchain == yes ]] && continue
    libraries+=("$name")
    library_name[$name]=$library
    library_licence[$name]=$licence
    for link in "${links[@]}"; do
      import=$prefix/lib/lib$link.dll.a
      [[ -f $import ]] || fail "$prefix has no import library $import for $library"
      dll=$("$dlltool" --identify "$import") || fail "$import names no DLL"
      dll_package[${dll,,}]=$name
    done
  done
}

check_inputs() {
  local dist=$1 prefix=$2 item
  [[ -d $dist ]] || fail "no program folder $dist (build it with scripts/build-windows.sh)"
  for item in "${programs[@]}" "${media[@]}"; do
    [[ -e $dist/$item ]] || fail "$dist has no $item: build the Windows build first"
  done
  [[ -d $prefix/bin && -d $prefix/share/licenses ]] ||
    fail "$prefix is no prefix of Windows DLLs (make one with scripts/make-windows-libs.sh)"
  for item in "$objdump" "$strip" "$dlltool"; do
    command -v "$item" >/dev/null ||
      fail "$item is missing (scripts/install-deps.sh --tests installs it)"
  done
  command -v zip >/dev/null || fail "zip is missing (scripts/install-deps.sh --tests installs it)"
  item=$("$host-gcc-posix" -print-libgcc-file-name) ||
    fail "$host-gcc-posix is missing (scripts/install-deps.sh --tests installs it)"
  compiler_dll_folders=("$(dirname "$item")" "${compiler_dll_folders[@]}")
  for item in "${runtime_copyright[@]}"; do
    [[ -f $item ]] || fail "$item is missing (scripts/install-deps.sh --tests installs it)"
  done
}

# The DLLs a PE file imports, one a line, as its import table spells them.
imports_of() {
  "$objdump" -p "$1" | awk '$1 == "DLL" && $2 == "Name:" { print $3 }'
}

# Where `dll` is found, matching its name regardless of case as Windows does: the prefix's
# bin/, else the compiler's folders for one of its runtime DLLs; nothing if neither has it.
find_dll() {
  local dll=$1 prefix=$2 folder
  local -a folders=("$prefix/bin")
  [[ " ${compiler_dlls_known[*],,} " == *" ${dll,,} "* ]] && folders+=("${compiler_dll_folders[@]}")
  for folder in "${folders[@]}"; do
    find "$folder" -maxdepth 1 -type f -iname "$dll" -print -quit 2>/dev/null | grep . && return
  done
  return 0
}

# Copies every DLL the programs need, and those these need in turn, into the folder, after
# taking away the DLLs an earlier run left there. Sets shipped (the DLLs, as the folder names
# them), compiler_dlls (those of them that are the compiler's) and system (those left to
# Windows).
copy_dlls() {
  local dist=$1 prefix=$2 file dll found name
  local -a queue=()
  local -A seen=()
  shipped=() compiler_dlls=() system=()
  find "$dist" -maxdepth 1 -type f -iname '*.dll' -delete
  for file in "${programs[@]}"; do
    queue+=("$dist/$file")
  done
  while [[ ${#queue[@]} -gt 0 ]]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r dll; do
      [[ -n ${seen[${dll,,}]:-} ]] && continue
      seen[${dll,,}]=1
      found=$(find_dll "$dll" "$prefix")
      if [[ -z $found ]]; then
        system+=("$dll")
        continue
      fi
      name=$(basename "$found")
      # (their symbols and debugging information stay in the prefix; strip would write the time
      # of stripping into the PE header, where the time the zip gives its files goes instead)
      SOURCE_DATE_EPOCH=$fixed_time "$strip" --strip-all -o "$dist/$name" "$found"
      chmod 755 "$dist/$name"
      shipped+=("$name")
      [[ $found == "$prefix/bin/"* ]] || compiler_dlls+=("$name")
      queue+=("$dist/$name")
    done < <(imports_of "$file")
  done
  mapfile -t shipped < <(printf '%s\n' "${shipped[@]}" | LC_ALL=C sort)
  mapfile -t system < <(printf '%s\n' "${system[@]}" | LC_ALL=C sort -f)
}

# The shipped DLLs of each package: every one from the prefix is a recipe's.
sort_dlls() {
  local dll package
  for dll in "${shipped[@]}"; do
    [[ " ${compiler_dlls[*]} " == *" $dll "* ]] && continue
    package=${dll_package[${dll,,}]:-}
    [[ -n $package ]] || fail "$dll is in the prefix, but no recipe's import library names it"
    package_dlls[$package]="${package_dlls[$package]:-}${package_dlls[$package]:+, }$dll"
  done
}

# A shipped library's package comes first where packages are listed.
shipped_libraries() {
  local package
  for package in "${libraries[@]}"; do
    [[ -n ${package_dlls[$package]:-} ]] && echo "$package"
  done
  return 0
}

# The rows of the Controls table in README.md, as "key|shows|plays": the desktop's key and
# label, the drum's file with Windows' separators.
control_rows() {
  awk -F'|' '
    /^## / { inside = ($0 == "## Controls") ; next }
    !inside || !/^\|/ { next }
    { rows++ }
    rows <= 2 { next } # the header and its rule
    {
      key = $3; shows = $4; plays = $5
      gsub(/`/, "", key); gsub(/`/, "", plays)
      if (match(shows, /\(on the desktop: [^)]*\)/))
        shows = substr(shows, RSTART + 17, RLENGTH - 18)
      else
        sub(/ *\(.*\) */, "", shows)
      gsub(/^ +| +$/, "", key); gsub(/^ +| +$/, "", shows); gsub(/^ +| +$/, "", plays)
      gsub(/\//, "\\", plays)
      if (plays !~ /\.wav$/) plays = ""
      print key "|" shows "|" plays
    }' "$top/README.md"
}

write_readme() {
  local dist=$1 key shows plays rows=0
  {
    cat <<'EOF'
THUMPA - a drum pad for Windows
===============================

Eight keys of the keyboard each play a drum (kick, two snares, hi-hat, crash,
ride and two toms); the window names the key you pressed last over the title
picture. Up to eight drums sound at once.

Starting it
-----------
Unzip thumpa-windows.zip anywhere you like: it holds one folder, thumpa\.
Open that folder and double-click thumpa-desktop.exe. A window of 320 x 240
pixels opens, called Tessaly. Keep the files of the folder together: the
programs read font.dat, drum.bmp, data\ and sdltest\ from the folder they are
started in, and load the DLLs beside them.

Keys
----
EOF
    printf '  %-12s %-22s %s\n' "Key" "The window shows" "Plays"
    while IFS='|' read -r key shows plays; do
      printf '  %-12s %-22s %s\n' "$key" "$shows" "$plays" | sed 's/ *$//'
      rows=$((rows + 1))
    done < <(control_rows)
    cat <<'EOF'
The window's close button does nothing: leave with x.

What the program says
---------------------
The programs have no console window. What they print goes into stdout.txt and
stderr.txt, beside thumpa-desktop.exe in the same folder, written anew at
every start; a file that stays empty is taken away again at the end. A file the
program cannot use (a damaged drum or picture, say) is named in stderr.txt
with the reason, and the program goes on without it.

Your own drums and title picture
--------------------------------
Drop in your own drums in place of the files in data\ (kck1.wav, snr1.wav,
snr2.wav, hih1.wav, crs1.wav, rid1.wav, tom1.wav, tom2.wav), keeping their
names: WAV of any depth or rate, AIFF, FLAC, Ogg Vorbis, VOC and more, mono or
stereo, up to 10 seconds. A drum is read again at every key press, so a new one
plays at its next press. Your own title picture goes in place of drum.bmp,
under that name: BMP, PNG, JPEG or GIF, up to 1 megapixel; it is read when the
program starts.

Self-test
---------
thumpa-selftest.exe runs the self-test screens that check text, pictures,
input, sound, music and the timer one by one; double-clicked, it runs all nine.
From a command prompt in the folder it runs those named, in that order:
    thumpa-selftest.exe TestInput TestSDLMixerOGG
The screens: TestSDLTTF, TestSDLImage, TestInput, TestSDLMixerWAV,
TestSDLMixerMOD, TestSDLTimer, TestSDLMixerOGG, TestSDLMixerMP3,
TestNewJoystick. Most end with any key; TestInput and the music players end
with x, TestNewJoystick with s on "Quit". An unknown name ends the program at
once, with the reason and the list of screens in stderr.txt.

What it runs on
---------------
64-bit Windows (x86-64). This build was tested under Wine on Linux only, not
yet on Windows itself.

Licences
--------
LICENSES.txt says which file and which library is under which licence; the
full texts are in LICENSES\. One of the libraries, libmad (the MP3 decoder),
is under the GNU GPL version 2 or later, and so is this folder as a whole.
EOF
  } >"$dist/README.txt.partial"
  [[ $rows -ge 8 ]] || fail "README.md's Controls table gave $rows rows, not the drum pad's keys"
  LC_ALL=C grep -q -P '[^\x00-\x7F]' "$dist/README.txt.partial" &&
    fail "README.txt would not be plain ASCII (README.md's Controls table?)"
  sed -i 's/$/\r/' "$dist/README.txt.partial"
  chmod 644 "$dist/README.txt.partial"
  mv -f "$dist/README.txt.partial" "$dist/README.txt"
}

# Copies every shipped library's licence folder, the runtime's copyright files, Thumpa's
# licence, the font's copyright and the common licence texts the copyright files refer to into
# LICENSES/, emptied first but for the drum kit's notice.
copy_licence_texts() {
  local dist=$1 prefix=$2 package
  notices_reset_folder "$dist"
  for package in $(shipped_libraries); do
    [[ -n "$(ls -A "$prefix/share/licenses/$package" 2>/dev/null)" ]] ||
      fail "no licence files for ${library_name[$package]} in $prefix/share/licenses/$package"
    cp -R "$prefix/share/licenses/$package" "$dist/LICENSES/$package"
  done
  for package in "${!runtime_copyright[@]}"; do
    mkdir -p "$dist/LICENSES/$package"
    cp "${runtime_copyright[$package]}" "$dist/LICENSES/$package/copyright"
  done
  notices_copy_own_licence "$dist"
  notices_copy_font_copyright "$dist"
  notices_copy_common_licences "$dist" "${common_licenses[@]}"
  notices_copy_kit_licences "$dist"
  notices_copy_referenced_licences "$dist"
  chmod -R u=rwX,go=rX "$dist/LICENSES"
}

folder_section() {
  echo
  {
    echo "This folder holds the programs thumpa-desktop.exe and thumpa-selftest.exe, the"
    echo "libraries (DLLs) they load, font.dat, drum.bmp, the drum samples in data/, the"
    echo "self-test media in sdltest/ and README.txt. Below, what each of them and each"
    echo "library the programs use is under."
  } | notices_wrap
}

own_files_section() {
  notices_own_files_section "Thumpa's own code in the programs, README.txt and the media made
    by Thumpa's own tools (drum.bmp and everything in sdltest/)"
}

whole_programs_section() {
  notices_heading "The programs as a whole"
  cat <<EOF
thumpa-desktop.exe and thumpa-selftest.exe load the libraries listed under "The
libraries in this folder" when they start, each a DLL of its own beside them.
One of them, libmad (the MP3 decoder, loaded by SDL_mixer), is under the GNU GPL
version 2 or later. So the programs with their libraries, as this folder holds
them, are distributed under the GNU GPL version 2 or later
(LICENSES/common-licenses/GPL-2): you may copy, change and pass them on under
those terms, and whoever passes them on must offer the complete source with
them. Every other library's licence allows this combination; FreeType is used
under its GPL option. The source is Thumpa's own source tree (with the build of
these DLLs, scripts/make-windows-libs.sh and scripts/packages/) and the Debian
12 source packages named below. A library under the GNU LGPL may be replaced by
another build of it: put its DLL in place of the one here.
EOF
}

runtime_section() {
  notices_heading "Built into the programs"
  cat <<EOF
The runtime of Debian 12's MinGW-w64 cross compiler, which every program it
links carries inside it:
  GCC's libgcc and libstdc++ [gcc-mingw-w64]
      GNU GPL version 3 or later with the GCC Runtime Library Exception, which
      lets them be built into a program under any terms of its own
      LICENSES/gcc-mingw-w64/copyright (the exception's text is in it)
  MinGW-w64's start-up code, C runtime helpers and POSIX threads (winpthreads)
  [mingw-w64]
      Zope Public License 2.1, MIT (Expat) licence, BSD licences and the public
      domain, file by file
      LICENSES/mingw-w64/copyright
EOF
  if [[ ${#compiler_dlls[@]} -gt 0 ]]; then
    echo
    echo "The same runtime's own DLLs in this folder: $(printf '%s, ' "${compiler_dlls[@]}" |
      sed 's/, $//')." | notices_wrap
  fi
}

libraries_section() {
  local package
  notices_heading "The libraries in this folder"
  cat <<EOF
Each built as DLLs for 64-bit Windows from its Debian 12 source package (in
brackets), by Debian's MinGW-w64 cross compiler; the full copyright and licence
files are in LICENSES/<source package>/, and the GNU licences they refer to
(/usr/share/common-licenses/...) in LICENSES/common-licenses/.

EOF
  for package in $(shipped_libraries); do
    printf '  %s [%s]: %s\n      %s\n' "${library_name[$package]}" "$package" \
      "${library_licence[$package]}" "${package_dlls[$package]}"
  done
  echo
  echo "The programs also load Windows' own $(printf '%s, ' "${system[@]}" | sed 's/, $//'),
    and SDL asks Windows for DSOUND.DLL (DirectSound) and DDRAW.DLL (DirectDraw) by name when
    it starts: these are part of Windows, not of this folder." | notices_wrap
}

# Packs the folder's files as thumpa/, with fixed times and a sorted file list, so the same
# folder always gives the same bytes. What else the folder holds stays out: the consoles' menu
# icon thumpa.png, which comes with the host build's media, and the stdout.txt and stderr.txt of
# a program run there.
pack_zip() {
  local dist=$1 zip_path=$2 item
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  mkdir "$stage/thumpa"
  for item in "${programs[@]}" "${shipped[@]}" "${media[@]}" README.txt LICENSES.txt LICENSES; do
    cp -R "$dist/$item" "$stage/thumpa/$item"
  done
  zip_folder "$stage" thumpa "$zip_path"
}

main() {
  [[ $# -eq 4 ]] || {
    echo "usage: $0 <dist folder> <windows libs prefix> <zip path> <MIT|GPL-2.0-or-later>" >&2
    exit 2
  }
  local dist prefix zip_path
  dist=$(cd "$1" 2>/dev/null && pwd) || fail "no program folder $1"
  prefix=$(cd "$2" 2>/dev/null && pwd) || fail "no prefix of Windows DLLs $2"
  zip_path=$(realpath -m "$3")
  notices_kit_licence=$4
  notices_check_kit_licence
  check_inputs "$dist" "$prefix"
  load_libraries "$prefix"
  copy_dlls "$dist" "$prefix"
  sort_dlls
  echo "package-windows: ships ${shipped[*]}; leaves ${system[*]} to Windows"
  write_readme "$dist"
  copy_licence_texts "$dist" "$prefix"
  notices_write_index "$dist" "Thumpa for Windows: licence notices" folder_section \
    own_files_section notices_font_section notices_drum_samples_section whole_programs_section \
    runtime_section libraries_section
  pack_zip "$dist" "$zip_path"
  echo "Windows package: $zip_path"
}

main "$@"

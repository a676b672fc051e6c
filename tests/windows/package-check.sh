#!/usr/bin/env bash
# Checks the Windows package that scripts/package-windows.sh packs:
#   tests/windows/package-check.sh <zip> <objdump>
# Unpacks it as a Windows user unzips it and checks that everything sits in the one folder
# thumpa/. In it: thumpa-desktop.exe and thumpa-selftest.exe, 64-bit programs of the windows
# subsystem; every program and DLL stripped; every DLL a program or DLL of the folder imports
# (its PE import table) either in the folder or one of Windows' own, every DLL of the folder
# imported by one of them, and neither program importing a DLL of the compiler's runtime (they
# link it in); README.txt in plain ASCII with CRLF line ends, with a line for every key of the
# drum pad; LICENSES.txt naming every DLL of the folder, and every text under LICENSES/ it
# refers to there (GCC's runtime exception among them); the font, the title picture, the eight
# drums and the self-test media, each by its file format's signature; every entry dated
# 2000-01-01 00:00, as the packer fixes them. Prints one FAIL line for each fault and exits 1 if
# there was any, else prints PASS and exits 0.
#   tests/windows/package-check.sh --damaged <zip> <objdump> <thumpa-desktop.exe as linked> \
#       <a program linked with the compiler's runtime DLLs> <windows libs prefix>
# Shows that the check finds faults: for each damage in the table below (damages) it unpacks a
# copy of the package, damages it, packs it again and expects the check to fail with the FAIL
# line the damage calls for; the undamaged copy must pass. Prints one line a case and exits 1
# if any case went otherwise.
#   tests/windows/package-check.sh --again <zip> <dist folder> <windows libs prefix> <kit licence>
# Packs a fresh copy of the program folder (new file times) again with scripts/package-windows.sh
# and expects the very bytes of <zip>.
set -euo pipefail

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

# What every Windows since 7 has in its system folder; nothing else may be left to Windows.
windows_dlls=(advapi32.dll comdlg32.dll ddraw.dll dsound.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll version.dll winmm.dll ws2_32.dll)
# The cross compiler's runtime, which the programs have built in.
runtime_dlls=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
# The drums: the key that plays each, and its file.
drums=("s kck1" "w snr1" "d snr2" "q hih1" "a crs1" "e rid1" "c tom1" "v tom2")

hex_bytes() {
  local file=$1 offset=$2 count=$3
  od -An -v -tx1 -j "$offset" -N "$count" "$file" 2>/dev/null | tr -d ' \n'
}

expect_signature() {
  local file=$1 offset=$2 hex=$3 what=$4
  if [[ ! -f $root/$file ]]; then
    fail "$file is missing ($what)"
  elif [[ $(hex_bytes "$root/$file" "$offset" $((${#hex} / 2))) != "$hex" ]]; then
    fail "$file is not $what"
  fi
}

# Everything in thumpa/, and the times the packer gives every entry.
check_layout() {
  local zip=$1 outside stale
  outside=$(unzip -Z1 "$zip" | grep -v '^thumpa/' || true)
  [[ -z $outside ]] || fail "entries outside thumpa/: $(echo "$outside" | head -3 | tr '\n' ' ')"
  stale=$(TZ=UTC unzip -ZT "$zip" | awk '$1 ~ /^[-dl]/ && $7 != "20000101.000000" { print $8 }')
  [[ -z $stale ]] || fail "entries not dated 2000-01-01 00:00: $(echo "$stale" | head -3 | tr '\n' ' ')"
}

# The DLLs a PE file imports, in lower case, one a line.
imports_of() {
  "$objdump" -p "$1" | awk '$1 == "DLL" && $2 == "Name:" { print tolower($3) }'
}

# A PE file of the folder: 64-bit, with neither symbols nor debugging information.
check_pe_file() {
  local name=$1 header
  header=$("$objdump" -f "$folder/$name" 2>/dev/null) || {
    fail "$name is no PE file"
    return 0
  }
  grep -q 'file format pei-x86-64' <<<"$header" || fail "$name is not a 64-bit Windows file"
  if grep -qE 'HAS_SYMS|HAS_DEBUG' <<<"$header"; then
    fail "$name is not stripped: $(grep -oE 'HAS_(SYMS|DEBUG)' <<<"$header" | tr '\n' ' ')"
  fi
}

check_programs() {
  local program header
  for program in thumpa-desktop.exe thumpa-selftest.exe; do
    if [[ ! -f $folder/$program ]]; then
      fail "$program is missing"
      continue
    fi
    # (read whole first: grep -q would leave objdump writing to a closed pipe)
    header=$("$objdump" -p "$folder/$program")
    grep -qE '^Subsystem[[:space:]]+00000002' <<<"$header" ||
      fail "$program is not a program of the windows subsystem"
  done
}

# Each import is the folder's own or Windows'; each DLL of the folder is imported.
check_imports() {
  local file name dll
  local -A own=() imported=()
  while IFS= read -r name; do
    own[${name,,}]=$name
  done < <(cd "$folder" && find . -maxdepth 1 -type f -iname '*.dll' -printf '%f\n')
  while IFS= read -r name; do
    check_pe_file "$name"
    while IFS= read -r dll; do
      imported[$dll]=1
      if [[ -n ${own[$dll]:-} ]]; then
        if [[ $name == *.exe && " ${runtime_dlls[*]} " == *" $dll "* ]]; then
          fail "$name imports $dll, the compiler's runtime, which it should have built in"
        fi
      elif [[ " ${windows_dlls[*]} " != *" $dll "* ]]; then
        fail "$name imports $dll, which is neither in the folder nor one of Windows' own"
      fi
    done < <(imports_of "$folder/$name")
  done < <(cd "$folder" && find . -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) \
    -printf '%f\n' | LC_ALL=C sort)
  for dll in "${!own[@]}"; do
    [[ -n ${imported[$dll]:-} ]] || fail "nothing in the folder imports ${own[$dll]}"
  done
}

check_readme() {
  local readme=$folder/README.txt entry key drum number=0 line
  if [[ ! -s $readme ]]; then
    fail "README.txt is missing or empty"
    return 0
  fi
  ! LC_ALL=C grep -q -P '[^\x00-\x7F]' "$readme" || fail "README.txt is not plain ASCII"
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    if [[ $line != *$'\r' ]]; then
      fail "README.txt's line $number does not end in CRLF"
      break
    fi
  done <"$readme"
  for entry in "${drums[@]}"; do
    read -r key drum <<<"$entry"
    grep -qE "^  $key +.* data\\\\$drum\\.wav"$'\r'"\$" "$readme" ||
      fail "README.txt has no line for the key $key and data\\$drum.wav"
  done
  grep -qE "^  x +leaves the program"$'\r'"\$" "$readme" || fail "README.txt has no line for x"
  for word in thumpa-desktop.exe stdout.txt stderr.txt drum.bmp LICENSES.txt; do
    grep -qF "$word" "$readme" || fail "README.txt does not mention $word"
  done
}

check_licences() {
  local notices=$folder/LICENSES.txt dll path
  if [[ ! -s $notices ]]; then
    fail "LICENSES.txt is missing or empty"
    return 0
  fi
  while IFS= read -r dll; do
    grep -qiF "$dll" "$notices" || fail "LICENSES.txt does not name $dll"
  done < <(cd "$folder" && find . -maxdepth 1 -type f -iname '*.dll' -printf '%f\n' | LC_ALL=C sort)
  while IFS= read -r path; do
    [[ -e $folder/$path ]] || fail "LICENSES.txt refers to $path, which is missing"
  done < <(grep -oE 'LICENSES/[A-Za-z0-9._+/-]*[A-Za-z0-9]' "$notices" | sort -u)
  # Each library's source package, named in brackets, has its copyright and licence files.
  while IFS= read -r path; do
    [[ -n $(ls -A "$folder/LICENSES/$path" 2>/dev/null) ]] ||
      fail "LICENSES.txt names [$path], whose texts LICENSES/$path/ are missing"
  done < <(grep -oE '^  .*\[[a-z0-9.+-]+\]' "$notices" | sed -E 's/.*\[([^]]*)\]$/\1/' | sort -u)
  grep -q "GCC Runtime Library Exception" "$folder/LICENSES/gcc-mingw-w64/copyright" \
    2>/dev/null || fail "LICENSES/gcc-mingw-w64/copyright holds no GCC Runtime Library Exception"
  grep -q "winpthreads" "$folder/LICENSES/mingw-w64/copyright" 2>/dev/null ||
    fail "LICENSES/mingw-w64/copyright does not cover winpthreads"
  grep -q "MIT" "$folder/LICENSES/thumpa/LICENSE" 2>/dev/null ||
    fail "LICENSES/thumpa/LICENSE is not Thumpa's MIT licence"
  [[ -s $folder/LICENSES/drum-kit/NOTICE.txt ]] || fail "LICENSES/drum-kit/NOTICE.txt is missing"
}

check_media() {
  local entry drum
  expect_signature thumpa/font.dat 0 00010000 "a TrueType font"
  expect_signature thumpa/drum.bmp 0 424d "a BMP picture"
  for entry in "${drums[@]}"; do
    drum=${entry#* }
    expect_signature "thumpa/data/$drum.wav" 8 57415645 "a WAV file"
  done
  expect_signature thumpa/sdltest/sdltest.png 1 504e47 "a PNG picture"
  expect_signature thumpa/sdltest/sdltest.bmp 0 424d "a BMP picture"
  expect_signature thumpa/sdltest/sdltest.jpg 0 ffd8ff "a JPEG picture"
  expect_signature thumpa/sdltest/sound.wav 8 57415645 "a WAV file"
  expect_signature thumpa/sdltest/music.ogg 0 4f676753 "an Ogg file"
  [[ -s $root/thumpa/sdltest/music.mp3 ]] || fail "thumpa/sdltest/music.mp3 is missing"
  [[ -s $root/thumpa/sdltest/music.mod ]] || fail "thumpa/sdltest/music.mod is missing"
}

check_package() {
  local zip=$1
  root=$(mktemp -d)
  folder=$root/thumpa
  trap 'rm -rf "$root"' EXIT
  unzip -q "$zip" -d "$root" || {
    echo "FAIL: $zip does not unpack"
    exit 1
  }
  check_layout "$zip"
  if [[ ! -d $folder ]]; then
    fail "no folder thumpa/"
  else
    check_programs
    check_imports
    check_readme
    check_licences
  fi
  check_media
  end_checks "PASS: $zip holds the complete Windows program folder thumpa/" "fault(s) in $zip"
}

# name | command run at the root of the unpacked package (no | in it; $linked is the program as
# linked, $control one linked with the compiler's runtime DLLs, $prefix the prefix of the DLLs as
# built) | what the FAIL line says (an
# extended regular expression; none: the check passes)
damages=(
  "undamaged|true|"
  "a DLL gone|rm thumpa/zlib1.dll|imports zlib1.dll, which is neither in the folder nor one of Windows' own"
  "an import the folder lacks|perl -pi -e 's/zlib1\\.dll/zlib9.dll/' thumpa/libpng16-16.dll|libpng16-16.dll imports zlib9.dll, which is neither"
  "a DLL nothing imports|cp thumpa/zlib1.dll thumpa/zlib2.dll|nothing in the folder imports zlib2.dll"
  "a program linked with the compiler's runtime DLLs|cp \"\$control\" thumpa/thumpa-selftest.exe && for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do cp \"\$(x86_64-w64-mingw32-g++-posix -print-file-name=\$dll)\" thumpa/; done|thumpa-selftest.exe imports libstdc\\+\\+-6.dll, the compiler's runtime"
  "thumpa-desktop.exe as linked, not stripped|cp \"\$linked\" thumpa/thumpa-desktop.exe|thumpa-desktop.exe is not stripped"
  "a DLL as the prefix has it, not stripped|cp \"\$prefix/bin/zlib1.dll\" thumpa/zlib1.dll|zlib1.dll is not stripped"
  "a program of the console subsystem|x86_64-w64-mingw32-objcopy --subsystem console thumpa/thumpa-desktop.exe|thumpa-desktop.exe is not a program of the windows subsystem"
  "a program gone|rm thumpa/thumpa-selftest.exe|thumpa-selftest.exe is missing"
  "README.txt with Unix line ends|sed -i 's/\\r\$//' thumpa/README.txt|README.txt's line 1 does not end in CRLF"
  "README.txt not plain ASCII|printf 'Caf\\303\\251\\r\\n' >>thumpa/README.txt|README.txt is not plain ASCII"
  "README.txt without the kick|sed -i '/kck1/d' thumpa/README.txt|no line for the key s and data.kck1.wav"
  "README.txt gone|rm thumpa/README.txt|README.txt is missing"
  "LICENSES.txt not naming a DLL|sed -i 's/zlib1\\.dll/zlib/g' thumpa/LICENSES.txt|LICENSES.txt does not name zlib1.dll"
  "a library's licence texts gone|rm -r thumpa/LICENSES/libmad|names \\[libmad\\], whose texts LICENSES/libmad/ are missing"
  "GCC's runtime licence gone|rm -r thumpa/LICENSES/gcc-mingw-w64|GCC Runtime Library Exception"
  "a drum gone|rm thumpa/data/tom2.wav|thumpa/data/tom2.wav is missing"
  "the title picture not a picture|cp thumpa/README.txt thumpa/drum.bmp|thumpa/drum.bmp is not a BMP picture"
  "the folder's files at the top|mv thumpa/* . && rmdir thumpa|entries outside thumpa/"
  "an entry with the time of packing|touch thumpa/README.txt|entries not dated 2000-01-01 00:00: thumpa/README.txt"
)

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
    output=$(bash "$here/package-check.sh" "$damaged" "$objdump") || status=$?
    judge_damage "$name" "$expected" "$status" "$output"
    rm -f "$damaged"
  done
  end_damage_cases
  echo "PASS: every damage is found, and the undamaged package passes"
}

# The folder copied afresh has the time of copying on every file: the packer must still give
# the same bytes.
check_again() {
  local zip=$1 dist=$2 prefix=$3 kit=$4
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cp -R "$dist" "$scratch/dist"
  bash "$here/../../scripts/package-windows.sh" "$scratch/dist" "$prefix" "$scratch/again.zip" \
    "$kit" >/dev/null || fail "scripts/package-windows.sh failed on a copy of $dist"
  if [[ -f $scratch/again.zip ]] && ! cmp -s "$zip" "$scratch/again.zip"; then
    fail "packed again from a copy of $dist, the zip differs: $(cmp "$zip" "$scratch/again.zip")"
  fi
  end_checks "PASS: a copy of $dist packs into the same bytes as $zip"
}

main() {
  local usage="usage: $0 <zip> <objdump>
       | --damaged <zip> <objdump> <linked exe> <control exe> <windows libs prefix>
       | --again <zip> <dist> <windows libs prefix> <kit licence>"
  here=$(cd "$(dirname "$0")" && pwd)
  case ${1:-} in
  --damaged)
    [[ $# -eq 6 ]] || { echo "$usage" >&2; exit 2; }
    objdump=$3
    linked=$(realpath "$4")
    control=$(realpath "$5")
    prefix=$(realpath "$6")
    # shellcheck disable=SC2034 # (read by the damages' commands)
    export linked control prefix
    check_damages "$2"
    ;;
  --again)
    [[ $# -eq 5 ]] || { echo "$usage" >&2; exit 2; }
    check_again "$(realpath "$2")" "$(realpath "$3")" "$4" "$5"
    ;;
  *)
    [[ $# -eq 2 ]] || { echo "$usage" >&2; exit 2; }
    objdump=$2
    check_package "$1"
    ;;
  esac
}

main "$@"

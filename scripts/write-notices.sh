#!/usr/bin/env bash
# Writes the licence notices of the desktop program folder (build/dist/):
#   scripts/write-notices.sh <dist> --kit-licence <licence> --loading <program>... \
#       [--built-in <program>... --archives <static library>...]
# --loading names the programs that load the SDL 1.2 family as shared libraries, --built-in those
# that have it built in from the static libraries given after --archives (Debian's libSDL*.a);
# all are files in <dist>; --kit-licence is the drum kit's, as the build chose it with the kit.
# LICENSES.txt says what each file of the folder and each library the programs use is under
# (scripts/licences.txt); LICENSES/ holds the texts it refers to: Thumpa's licence, the font's
# and the built-in libraries' Debian copyright files, the GNU licences those name, and drum-kit/
# (the media step's, kept). The libraries the programs load are found with ldd and named by
# their Debian package (dpkg -S); they stay on the machine, so their texts are referred to in
# /usr/share/doc/<package>/copyright. Called by the build (cmake/Notices.cmake).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/lib/notices.sh"

# The sonames each package provides and the programs using it.
declare -A package_sonames package_users

fail() {
  echo "write-notices: $*" >&2
  exit 1
}

# The Debian package of each file look_up_packages was asked about.
declare -A file_package

# Asks dpkg once for the packages of all the files given (one look-up costs as much as many).
# Debian 12 merged /lib into /usr/lib, but dpkg knows each file by the path its package
# installed it at: each file is looked up as given, as its real path, and with /usr added or
# taken away.
look_up_packages() {
  local file line owners path candidate i
  local -a files=() real=() candidates=()
  local -A owner=()
  for file in "$@"; do
    [[ -n ${file_package[$file]+set} ]] || files+=("$file")
  done
  [[ ${#files[@]} -gt 0 ]] || return 0
  mapfile -t real < <(realpath -- "${files[@]}")
  for i in "${!files[@]}"; do
    file=${files[i]}
    candidates+=("$file" "${real[i]}" "/usr$file" "${file#/usr}")
  done
  while IFS= read -r line; do
    [[ $line == diversion* || $line != *": /"* ]] && continue
    owners=${line%%: /*}
    path=/${line#*: /}
    owners=${owners%%,*}
    owner[$path]=${owners%%:*}
  done < <(dpkg-query -S "${candidates[@]}" 2>/dev/null || true)
  for i in "${!files[@]}"; do
    file=${files[i]}
    file_package[$file]=""
    for candidate in "$file" "${real[i]}" "/usr$file" "${file#/usr}"; do
      if [[ -n ${owner[$candidate]:-} ]]; then
        file_package[$file]=${owner[$candidate]}
        break
      fi
    done
  done
}

# The Debian package that holds `file`, once look_up_packages has been asked about it.
package_of() {
  [[ -n ${file_package[$1]:-} ]] || return 1
  echo "${file_package[$1]}"
}

# Adds `soname` of `package` as used by `program`.
note_use() {
  local package=$1 soname=$2 program=$3
  [[ " ${package_sonames[$package]:-} " == *" $soname "* ]] ||
    package_sonames[$package]="${package_sonames[$package]:-}${package_sonames[$package]:+ }$soname"
  [[ " ${package_users[$package]:-} " == *" $program "* ]] ||
    package_users[$package]="${package_users[$package]:-}${package_users[$package]:+ }$program"
}

# Prints "soname path" for every shared library a program loads, as ldd resolves them on this
# machine; LD_LIBRARY_PATH is left out, so the notice names what Debian's own libraries are.
loaded_libraries() {
  local program=$1
  env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$program" |
    awk '$2 == "=>" { print $1, $3 } $1 ~ /^\// { print $1, $1 }'
}

# Notes the package of every library each program loads.
collect_loaded() {
  local program soname path package
  local -a rows=()
  local -A paths=()
  for program in "$@"; do
    [[ -x $dist/$program ]] || fail "$dist has no program $program"
    while read -r soname path; do
      [[ $path == /* ]] || fail "$program needs $soname, which is not found"
      rows+=("$program $soname $path")
      paths[$path]=1
    done < <(loaded_libraries "$dist/$program")
  done
  look_up_packages "${!paths[@]}"
  for row in "${rows[@]}"; do
    read -r program soname path <<<"$row"
    package=${file_package[$path]}
    [[ -n $package ]] || fail "no Debian package holds $path ($program loads it)"
    note_use "$package" "${soname##*/}" "$program"
  done
}

# Packages in the table's order, then any the table lacks, sorted.
ordered_packages() {
  local package
  local -A seen=()
  for package in "${library_order[@]}"; do
    if [[ -n ${package_users[$package]:-} ]]; then
      echo "$package"
      seen[$package]=1
    fi
  done
  for package in "${!package_users[@]}"; do
    [[ -n ${seen[$package]:-} ]] || echo "$package"
  done | LC_ALL=C sort
}

# "a", "a and b", "a, b and c".
and_list() {
  local -a items=("$@")
  case ${#items[@]} in
  0) ;;
  1) printf '%s' "${items[0]}" ;;
  *)
    local IFS=,
    local head="${items[*]:0:${#items[@]}-1}"
    printf '%s and %s' "${head//,/, }" "${items[-1]}"
    ;;
  esac
}

# The programs using a package, unless it is all of them.
print_users() {
  local package=$1 all=$2
  local -a users
  if [[ ${package_users[$package]} == "$all" ]]; then
    printf 'all the programs'
  else
    read -r -a users <<<"${package_users[$package]}"
    and_list "${users[@]}"
  fi
}

# `library_entry package where` prints the package's library, licence and copyright file
# (`where`); with `all` (the programs, space-separated), also the files the programs load and
# which programs load them.
library_entry() {
  local package=$1 where=$2 all=${3:-}
  printf '  %s [%s]: %s\n' "${library_name[$package]:-$package}" "$package" \
    "${library_licence[$package]:-the terms in its copyright file}"
  printf '      %s\n' "$where"
  if [[ -n $all ]]; then
    printf '      %s: ' "${package_sonames[$package]// /, }"
    print_users "$package" "$all"
    echo
  fi
}

# Copies the Debian copyright file of each built-in library's package into LICENSES/<package>/.
copy_built_in_copyrights() {
  local dist=$1 package
  for package in "${built_in_packages[@]}"; do
    [[ -f /usr/share/doc/$package/copyright ]] ||
      fail "/usr/share/doc/$package/copyright is missing"
    mkdir -p "$dist/LICENSES/$package"
    cp "/usr/share/doc/$package/copyright" "$dist/LICENSES/$package/copyright"
  done
}

# The libraries under the GNU GPL itself (not the LGPL, and not as one choice of several).
gpl_libraries() {
  local package licence
  local -a names=()
  for package in $(ordered_packages); do
    licence=${library_licence[$package]:-}
    [[ $licence == "GNU GPL version "* && $licence != *" or "[A-Z]*" "* && $licence != *"Exception"* ]] ||
      continue
    names+=("${library_name[$package]} ($licence)")
  done
  and_list "${names[@]}"
}

# The programs of the folder: all of them, in the order given.
all_programs() {
  and_list "${loading[@]}" "${built_in[@]}"
}

folder_section() {
  echo
  {
    echo "This folder holds the programs $(all_programs),"
    echo "font.dat, drum.bmp, thumpa.png, the drum samples in data/ and the self-test"
    echo "media in sdltest/. Below, what each of them and each library the programs use"
    echo "is under."
  } | notices_wrap
}

own_files_section() {
  notices_own_files_section "Thumpa's own code in the programs $(all_programs), and the media
    made by Thumpa's own tools (drum.bmp, thumpa.png and everything in sdltest/)"
}

whole_programs_section() {
  local gpl
  notices_heading "The programs as a whole"
  gpl=$(gpl_libraries)
  {
    if [[ ${#built_in[@]} -gt 0 ]]; then
      echo "$(and_list "${built_in[@]}") have the SDL libraries listed under \"Built into"
      echo "the programs\" inside them."
    fi
    echo "Every program loads the libraries listed under \"Loaded from the machine\" when"
    echo "it starts: Debian's shared libraries, installed by its package manager and not"
    echo "part of this folder."
    if [[ -n $gpl ]]; then
      echo "Some of those are under the GNU GPL: $gpl. Thumpa's own code is under the"
      echo "MIT licence, which allows it to be combined with them; whoever passes the"
      echo "programs on together with those libraries must do so under the GPL's terms."
    fi
  } | notices_wrap
}

built_in_section() {
  local package
  [[ ${#built_in_packages[@]} -gt 0 ]] || return 0
  notices_heading "Built into the programs"
  {
    echo "$(and_list "${built_in[@]}") have SDL 1.2, SDL_image, SDL_mixer, SDL_ttf and"
    echo "SDL_gfx built in, from Debian 12's static libraries (the Debian package in"
    echo "brackets). Each package's copyright file is in the folder of its name in"
    echo "LICENSES/, the GNU licences those refer to in LICENSES/common-licenses/."
  } | notices_wrap
  echo
  for package in "${built_in_packages[@]}"; do
    library_entry "$package" "LICENSES/$package/copyright"
  done
  echo
  cat <<EOF
SDL 1.2 is under the GNU LGPL version 2.1 or later
(LICENSES/common-licenses/LGPL-2.1), which lets it be built into a program under
other terms as long as the program can be linked again with a changed SDL:
Thumpa's complete source is under the MIT licence, and its build links these
programs from the libSDL*.a files it finds, so they can be rebuilt against any
SDL 1.2.
EOF
}

loaded_section() {
  local package all="${loading[*]} ${built_in[*]}"
  all=${all# }
  all=${all% }
  notices_heading "Loaded from the machine"
  cat <<EOF
Debian 12's shared libraries, by Debian package (in brackets), the files the
programs load, and which programs load them. None is in this folder: each
package's copyright and licence texts are in /usr/share/doc/<package>/copyright
on the machine.

SDL 1.2 (libSDL-1.2.so.0) may instead be sdl12-compat, SDL 1.2's compatibility
layer over SDL 2: Debian's libsdl1.2-compat package, what newer distributions
ship as their only SDL 1.2 (scripts/make-sdl12-compat.sh unpacks it, and
LD_LIBRARY_PATH makes these programs load it). sdl12-compat is under the zlib
licence and loads SDL 2 (libSDL2-2.0.so.0, Debian's libsdl2-2.0-0), also under
the zlib licence; the libraries below are those of Debian's own SDL 1.2.

EOF
  for package in $(ordered_packages); do
    library_entry "$package" "/usr/share/doc/$package/copyright" "$all"
  done
}

usage() {
  echo "usage: $0 <dist> --kit-licence <MIT|GPL-2.0-or-later> --loading <program>..." \
    "[--built-in <program>... --archives <static library>...]" >&2
  exit 2
}

parse_arguments() {
  local list=""
  [[ $# -ge 3 ]] || usage
  dist=$(cd "$1" 2>/dev/null && pwd) || fail "no program folder $1"
  shift
  loading=() built_in=() archives=()
  for argument in "$@"; do
    case $list:$argument in
    --kit-licence:*)
      notices_kit_licence=$argument
      list=""
      ;;
    *:--kit-licence | *:--loading | *:--built-in | *:--archives) list=$argument ;;
    --loading:*) loading+=("$argument") ;;
    --built-in:*) built_in+=("$argument") ;;
    --archives:*) archives+=("$argument") ;;
    *) fail "$argument: say first whether it is --loading, --built-in or --archives" ;;
    esac
  done
  [[ ${#loading[@]} -gt 0 || ${#built_in[@]} -gt 0 ]] || fail "no programs named"
  notices_check_kit_licence
}

main() {
  local program archive package
  parse_arguments "$@"
  notices_load_licences
  collect_loaded "${loading[@]}" "${built_in[@]}"
  local -A archive_packages=()
  look_up_packages "${archives[@]}"
  for archive in "${archives[@]}"; do
    [[ -f $archive ]] || fail "no static library $archive"
    package=$(package_of "$archive") || fail "no Debian package holds $archive"
    archive_packages[$package]=1
  done
  # In the table's order; a package the table lacks, after them.
  built_in_packages=()
  for package in "${library_order[@]}" "${!archive_packages[@]}"; do
    [[ -n ${archive_packages[$package]:-} && " ${built_in_packages[*]} " != *" $package "* ]] &&
      built_in_packages+=("$package")
  done
  notices_reset_folder "$dist"
  notices_copy_own_licence "$dist"
  notices_copy_font_copyright "$dist"
  copy_built_in_copyrights "$dist"
  notices_copy_kit_licences "$dist"
  notices_copy_referenced_licences "$dist"
  chmod -R u=rwX,go=rX "$dist/LICENSES"
  notices_write_index "$dist" "Thumpa for the desktop: licence notices" folder_section \
    own_files_section notices_font_section notices_drum_samples_section whole_programs_section \
    built_in_section loaded_section
}

main "$@"

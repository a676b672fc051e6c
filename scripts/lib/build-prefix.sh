# shellcheck shell=bash disable=SC2154 # (the caller sets root, stamp, cache, apt_state, what)
# Builds a folder of libraries from the recipes of one flavour (scripts/packages/, read by
# scripts/lib/packages.sh), and keeps finished folders outside the checkout keyed by what went
# into them. Sourced by scripts/make-handheld-sysroot.sh and scripts/make-windows-libs.sh, which
# set first:
#   root            the folder built (absolute)
#   stamp           its stamp file, holding the key of a finished build
#   cache           where finished folders are kept, one a key
#   apt_state       the private apt state the sources are fetched with (debian-sources.sh)
#   what            what the folder is called in messages ("handheld sysroot")
# and define check_folder (run on a finished or copied folder), and may define
# before_package NAME (run with the recipe loaded, before it is built).
#   folder_key LINE...      the key: a hash of the recipes, patches and build scripts, the
#                           version of each package's source and the LINEs (tool versions)
#   build_package NAME      fetches, patches and builds one package, its licence files put in place
#   make_folder KEY BUILD   the folder as the cache has it for KEY (copied, its paths made the
#                           folder's), else made by the command BUILD and kept there
source_dir=$root/.src
# (a cached folder says where it was built, for its paths to be made another folder's)
built_at_file=.thumpa-built-at
# The newest few entries are kept (some tens of MB each): those of the branches a machine builds.
cache_entries_kept=4

# Any change to a recipe, a patch (the emulator's aside) or a script that builds them.
recipe_hash() {
  find scripts/make-handheld-sysroot.sh scripts/make-windows-libs.sh \
    scripts/lib/debian-sources.sh scripts/lib/packages.sh scripts/lib/recipe.sh \
    scripts/lib/build-prefix.sh scripts/lib/handheld scripts/packages scripts/patches \
    -path scripts/patches/qemu -prune -o -type f ! -name README.txt -print0 |
    sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16
}

folder_key() {
  local name line
  {
    recipe_hash
    for name in $(package_names); do
      if [[ $name == gcc ]]; then
        echo "$name $(debian_version "$apt_state" gcc-12-source)"
      else
        echo "$name $(debian_source_version "$apt_state" "$name")"
      fi
    done
    for line in "$@"; do
      echo "$line"
    done
  } | sha256sum | cut -c1-16
}

# Runs one build step, saying how long it took; a failing one is named on the way out (the
# recipes keep their compilers' output in log files in the step's source folder).
current_step=
step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  current_step=$name
  "$@"
  current_step=
  echo "   $name done in $((SECONDS - start)) s"
}
say_failed_step() {
  [[ -z $current_step ]] || echo "$what: $current_step failed; logs under $source_dir" >&2
}
trap say_failed_step EXIT

build_package() {
  local name=$1 src installed=$RECIPE_PREFIX/share/licenses/$1
  package_load "$name"
  ! declare -F before_package >/dev/null || before_package "$name"
  if declare -F fetch >/dev/null; then
    src=$(fetch "$apt_state" "$source_dir")
  else
    src=$(debian_source "$apt_state" "$source_dir" "$name")
  fi
  package_patch "$name" "$src"
  package_load "$name"
  build "$src"
  # (gcc's recipe puts its own in place: they sit in the tarball its build unpacks)
  if [[ ${#licence_files[@]} -gt 0 || -z $(ls -A "$installed" 2>/dev/null) ]]; then
    recipe_install_licences "$src" "$name" "${licence_files[@]}"
  fi
}

# A copy of the cached folder ENTRY, every path it holds to the folder it was built in made
# this one's (.pc files, *-config scripts, specs files, compiler wrappers).
copy_cached() {
  local entry=$1 built_at file
  built_at=$(cat "$entry/$built_at_file")
  cp -a "$entry/." "$root/"
  rm -f "$root/$built_at_file"
  if [[ $built_at != "$root" ]]; then
    grep -rlIF --null -- "$built_at" "$root" | while IFS= read -r -d '' file; do
      sed -i -e "s|$built_at|$root|g" "$file"
    done
  fi
}

store_in_cache() {
  local key=$1 entry=$cache/$1 old
  rm -rf "$entry.partial" && mkdir -p "$entry.partial"
  cp -a "$root/." "$entry.partial/"
  rm -f "$entry.partial/.thumpa-partial"
  echo "$root" >"$entry.partial/$built_at_file"
  rm -rf "$entry" && mv "$entry.partial" "$entry"
  for old in $(ls -td "$cache"/*/"$built_at_file" | tail -n +$((cache_entries_kept + 1))); do
    rm -rf "$(dirname "$old")"
  done
}

make_folder() {
  local key=$1 build=$2 wanted="$what, key $1" started=$SECONDS
  if [[ -f $stamp && "$(cat "$stamp")" == "$wanted" ]]; then
    check_folder
    echo "${what^} $root is complete"
    return 0
  fi
  start_own_folder "$root" "$stamp"
  if [[ -f $cache/$key/$built_at_file ]]; then
    step "copy of $cache/$key" copy_cached "$cache/$key"
    check_folder
  else
    "$build"
    check_folder
    rm -rf "$source_dir"
    store_in_cache "$key"
  fi
  finish_own_folder "$root" "$stamp" "$wanted"
  echo "${what^} ready: $root ($(du -sh "$root" | cut -f1), key $key, $((SECONDS - started)) s)"
}

# shellcheck shell=bash
# Reads the recipes in scripts/packages/: one file a Debian source package the consoles'
# programs are built of, named after it (scripts/packages/<package>.sh). A recipe is a bash file
# that sets these and nothing else at its top level:
#   library        what the package is called in the licence notices ("SDL_image 1.2")
#   licence        its licence, as the notices say it ("zlib licence")
#   depends=(...)  the packages it is built against, which are built before it
#   links=(...)    the libraries a program links of it (-l names, in their own link order);
#                  empty for what is not linked by name (the C library, GoogleTest)
#   patches=(...)  our changes to it, scripts/patches/<package>/<name>.patch, applied in order
#   build()        builds and installs the unpacked source folder $1 (scripts/lib/recipe.sh has
#                  the steps most recipes share)
# and may set
#   flavours=(...) the targets it is built for: handheld (the consoles' static sysroot,
#                  scripts/make-handheld-sysroot.sh), windows (the desktop programs' DLLs,
#                  scripts/make-windows-libs.sh); both unless it says. A recipe reads
#                  $RECIPE_FLAVOUR for what differs (its options, a dependency)
#   toolchain=yes  for the C and C++ toolchain, which every other package is built after
#   tests_only=yes for what only the tests link (no notice of the card names it)
#   licence_files=(...)  the files, relative to the source folder, that LICENSES/<package>/
#                        gets (default: debian/copyright, else the source's COPYING*, LICENSE*)
#   fetch()        prints the unpacked source folder for DEST $2 with apt state $1 (default:
#                  Debian's source package of that name)
#   configure_options=(...)  what build() passes to configure, for others that build it alike
# Read by scripts/make-handheld-sysroot.sh (what to build, in which order, and the symbol
# check), scripts/package-handheld.sh (the notices), cmake/handheld.cmake (the link line,
# through `bash scripts/lib/packages.sh links`) and scripts/fuzz-sdl-image.sh.
#   package_names           every package of the flavour $RECIPE_FLAVOUR (handheld unless set),
#                           each after those it depends on
#   package_load PACKAGE    sets the fields above (and the variable package) from its recipe
#   package_link_order      every package's links, each library before those it needs
#   package_patch PACKAGE SRC  applies the package's patches to the source folder SRC

packages_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../packages" && pwd)
packages_patches_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches" && pwd)

package_load() {
  package=$1
  local file=$packages_dir/$package.sh
  [[ -f $file ]] || { echo "no recipe $file" >&2; return 1; }
  unset -f build fetch
  unset -v flavours
  # shellcheck disable=SC2034 # (fields the callers read)
  library='' licence='' toolchain='' tests_only=''
  # shellcheck disable=SC2034
  licence_files=() depends=() links=() patches=() configure_options=()
  flavours=(handheld windows)
  # shellcheck source=/dev/null
  source "$file"
  [[ -n $library && -n $licence ]] || {
    echo "$file: a recipe names its library and licence" >&2
    return 1
  }
  declare -F build >/dev/null || { echo "$file: a recipe has a build function" >&2; return 1; }
}

# Each package's dependencies as "dependency package" pairs (and "package package", so that a
# package nothing depends on is listed too), put in order by tsort.
package_names() {
  local file name dependency wanted=() toolchain_packages=()
  for file in "$packages_dir"/*.sh; do
    name=$(basename "$file" .sh)
    (package_load "$name" && package_in_flavour) || continue
    wanted+=("$name")
    (package_load "$name" && [[ $toolchain == yes ]]) && toolchain_packages+=("$name")
  done
  for name in "${wanted[@]}"; do
    (
      package_load "$name" >/dev/null || exit 1
      echo "$name $name"
      [[ $toolchain == yes ]] || depends+=("${toolchain_packages[@]}")
      for dependency in "${depends[@]}"; do
        [[ " ${wanted[*]} " == *" $dependency "* ]] || {
          echo "$name: depends on $dependency, which has no recipe for" \
            "${RECIPE_FLAVOUR:-handheld}" >&2
          exit 1
        }
        echo "$dependency $name"
      done
    ) || return 1
  done | tsort
}

# The loaded recipe is built for the flavour $RECIPE_FLAVOUR.
package_in_flavour() {
  [[ " ${flavours[*]} " == *" ${RECIPE_FLAVOUR:-handheld} "* ]]
}

# The libraries of every package, for a static link: the packages in the reverse of their build
# order, so that each library comes before those it needs.
package_link_order() {
  local names name
  names=$(package_names) || return 1
  for name in $(tac <<<"$names"); do
    package_load "$name" || return 1
    [[ ${#links[@]} -eq 0 ]] || echo "${links[*]}"
  done | tr '\n' ' ' | sed 's/ $//'
  echo
}

package_patch() {
  local name=$1 src=$2 fix file
  package_load "$name" || return 1
  for fix in "${patches[@]}"; do
    file=$packages_patches_dir/$name/$fix.patch
    [[ -f $file ]] || { echo "$name: no patch $file" >&2; return 1; }
    patch -d "$src" -p1 --forward --quiet <"$file" || {
      echo "$name: $fix.patch does not apply to $src" >&2
      return 1
    }
  done
}

# Run as a command, for CMake: prints the link order on one line.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  case ${1:-} in
  links) package_link_order ;;
  names) package_names ;;
  *)
    echo "usage: $0 links | names" >&2
    exit 2
    ;;
  esac
fi

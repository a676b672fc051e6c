# shellcheck shell=bash
# Sourced by the scripts that take packages from Debian without installing anything on the
# machine (make-handheld-sysroot.sh, make-emulator.sh): apt runs with a configuration of its own
# in a state folder (its own sources list, lists, empty dpkg status and cache), so binary
# packages of another architecture and source packages can be fetched whatever the host's
# /etc/apt says.
#   debian_apt_init STATE [ARCH]          sets it up in STATE and reads the package lists
#   debian_source STATE DEST PACKAGE      fetches a source package, unpacks it in DEST with
#                                         Debian's patches applied; prints the unpacked folder
#   debian_upstream_source STATE DEST PACKAGE SHA256   the same, its upstream tarball alone
#   debian_download STATE DEST PACKAGE... fetches binary packages (.deb files) into DEST
#   debian_refresh_lists STATE ARCH       debian_apt_init, unless STATE's lists are recent
#   debian_version STATE PACKAGE          the version of a binary package apt would fetch
#   debian_source_version STATE PACKAGE   the version of a source package debian_source fetches
# The mirror and suite are the host's own (its /etc/apt sources); THUMPA_DEBIAN_MIRROR and
# THUMPA_DEBIAN_SUITE override them.

# "URI suite signed-by" of every deb line in the host's apt sources (one-line and deb822).
debian_host_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -e 's/#.*//' "$file" | awk '$1 == "deb" {
      signed = ""; i = 2
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          if ($i ~ /^\[?signed-by=/) { signed = $i; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
          if ($i ~ /\]$/) { i++; break }
        }
      }
      print $i, $(i + 1), signed }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # (comment lines go whole: emptied, they would end a stanza)
    sed -e '/^[[:space:]]*#/d' -e 's/#.*//' "$file" | awk '
      function flush(   u, s, nu, ns, a, b) {
        if (types ~ /(^| )deb( |$)/ && enabled != "no") {
          nu = split(uris, a, " "); ns = split(suites, b, " ")
          for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) print a[u], b[s], signed
        }
        types = uris = suites = signed = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
      key == "types" { types = $0 } key == "uris" { uris = $0 } key == "suites" { suites = $0 }
      key == "signed-by" { signed = $0 } key == "enabled" { enabled = tolower($0) }
      END { flush() }'
  done
}

# The options that make apt-get use STATE's configuration alone.
debian_apt_options() {
  local state=$1 arch
  arch=$(cat "$state/arch")
  printf '%s\n' \
    -o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/parts" \
    -o "Dir::Etc::Preferences=$state/preferences" -o "Dir::Etc::PreferencesParts=$state/parts" \
    -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" \
    -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache" \
    -o "APT::Architecture=$arch" -o "APT::Architectures=$arch" \
    -o APT::Install-Recommends=false -o Acquire::Languages=none -o Debug::NoLocking=true \
    -o APT::Sandbox::User=root
}

debian_apt() {
  local state=$1
  shift
  local options
  mapfile -t options < <(debian_apt_options "$state")
  apt-get "${options[@]}" "$@"
}

debian_apt_init() {
  local state=$1 arch=${2:-$(dpkg --print-architecture)}
  local suite main_source mirror keyring options source_options=""
  suite=${THUMPA_DEBIAN_SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
  [[ -n $suite ]] || { echo "cannot tell the Debian release: set THUMPA_DEBIAN_SUITE" >&2; return 1; }
  if [[ -n ${THUMPA_DEBIAN_MIRROR:-} ]]; then
    main_source="$THUMPA_DEBIAN_MIRROR $suite"
  else
    main_source=$(debian_host_sources | awk -v s="$suite" '$2 == s { print; exit }')
  fi
  [[ -n $main_source ]] || {
    echo "no apt source for $suite in /etc/apt: set THUMPA_DEBIAN_MIRROR" >&2
    return 1
  }
  read -r mirror _ keyring <<<"$main_source"

  mkdir -p "$state"/{lists/partial,cache/archives/partial,parts}
  : >"$state/status"
  echo "$arch" >"$state/arch"
  options="arch=$arch"
  if [[ -n ${keyring:-} && -f $keyring ]]; then
    options+=" signed-by=$keyring"
    source_options="[signed-by=$keyring] "
  fi
  {
    echo "deb [$options] $mirror $suite main"
    echo "deb-src $source_options$mirror $suite main"
    # The release's updates, where the host takes them from the same mirror. (The security
    # suite has no armel packages.)
    if debian_host_sources | awk -v s="$suite-updates" -v m="$mirror" '$1 == m && $2 == s { found = 1 }
      END { exit !found }'; then
      echo "deb [$options] $mirror $suite-updates main"
      echo "deb-src $source_options$mirror $suite-updates main"
    fi
  } >"$state/sources.list"
  debian_apt "$state" -qq update
}

debian_source() {
  local state=$1 dest=$2 package=$3 version folder
  version=$(debian_apt "$state" -qq source --print-uris "$package" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { print $2; exit }')
  [[ -n $version ]] || { echo "no source package $package" >&2; return 1; }
  debian_fetch_source "$state" "$dest" "$package"
  folder=$dest/${version%.dsc}
  rm -rf "$folder"
  if ! dpkg-source --no-check -x "$dest/$version" "$folder" >/dev/null 2>&1; then
    echo "warning: Debian's changes to $package could not be fetched; using its upstream tarball" >&2
    debian_unpack_upstream "$dest" "$package" "$folder" || return 1
  fi
  echo "$folder"
}

# debian_upstream_source STATE DEST PACKAGE SHA256: fetches a source package and unpacks its
# upstream tarball alone, which must be the one of that SHA-256, into DEST/PACKAGE-upstream
# (printed): for a package whose Debian changes do not always download, built with ours alone.
debian_upstream_source() {
  local state=$1 dest=$2 package=$3 sha256=$4 folder=$2/$3-upstream
  debian_fetch_source "$state" "$dest" "$package"
  debian_unpack_upstream "$dest" "$package" "$folder" "$sha256" || return 1
  echo "$folder"
}

# What apt could not fetch is told by the callers, when a file they need is missing; apt's own
# messages go to a log beside the files.
debian_fetch_source() {
  local state=$1 dest=$2 package=$3
  mkdir -p "$dest"
  # As root, apt downloads as its _apt user, which needs to write the folder.
  chmod 0777 "$dest"
  (cd "$dest" && debian_apt "$state" -qq source --download-only "$package" \
    >"$dest/$package.fetch.log" 2>&1) || true
}

# Unpacks the upstream tarball of PACKAGE in DEST into FOLDER, checked against SHA256 if given.
debian_unpack_upstream() {
  local dest=$1 package=$2 folder=$3 sha256=${4:-} orig
  orig=$(find "$dest" -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
  [[ -n $orig ]] || {
    echo "could not fetch the source package $package (see $dest/$package.fetch.log)" >&2
    return 1
  }
  if [[ -n $sha256 && $(sha256sum <"$orig" | cut -d ' ' -f 1) != "$sha256" ]]; then
    echo "$orig is not the upstream tarball of SHA-256 $sha256" >&2
    return 1
  fi
  rm -rf "$folder"
  mkdir -p "$folder"
  tar -xf "$orig" -C "$folder" --strip-components=1
}

debian_download() {
  local state=$1 dest=$2
  shift 2
  mkdir -p "$dest"
  chmod 0777 "$dest"
  (cd "$dest" && debian_apt "$state" -qq download "$@")
}

# The package lists are read again when older than this (in minutes): a cached build keyed by
# the packages' versions is then found without the network.
debian_lists_max_age=$((12 * 60))

# When the lists cannot be read again, the previous ones do, with a warning.
debian_refresh_lists() {
  local state=$1 arch=$2 marker=$1/lists-read
  if [[ -f $marker && -z $(find "$marker" -mmin +"$debian_lists_max_age") ]]; then
    return 0
  fi
  if debian_apt_init "$state" "$arch" >&2; then
    touch "$marker"
  elif [[ -f $marker ]]; then
    echo "warning: could not read Debian's package lists again; using those of $(date -r "$marker")" >&2
  else
    echo "could not read Debian's package lists" >&2
    return 1
  fi
}

debian_version() {
  local state=$1 name=$2 options version
  mapfile -t options < <(debian_apt_options "$state")
  version=$(apt-cache "${options[@]}" policy "$name" | awk '$1 == "Candidate:" { print $2 }')
  [[ -n $version && $version != "(none)" ]] || { echo "no package $name in Debian" >&2; return 1; }
  echo "$version"
}

# (the name of the .dsc file that debian_source unpacks: PACKAGE_VERSION.dsc)
debian_source_version() {
  local state=$1 name=$2 dsc
  dsc=$(debian_apt "$state" -qq source --print-uris "$name" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { print $2; exit }')
  [[ -n $dsc ]] || { echo "no source package $name" >&2; return 1; }
  dsc=${dsc%.dsc}
  echo "${dsc#"${name}_"}"
}

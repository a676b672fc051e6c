# Sourced by the scripts that fill a project-local folder of their own from Debian packages
# (make-handheld-sysroot.sh, make-emulator.sh, make-sdl12-compat.sh). A fill in progress is
# marked by .thumpa-partial and a finished one by the script's stamp file.

# Empties `root` for a new fill. Only a folder such a script made (or an empty or new one) is
# ever emptied: any other is refused, so a mistyped argument cannot wipe someone's files.
start_own_folder() {
  local root=$1 stamp=$2
  if [[ -d $root && -n "$(ls -A "$root")" && ! -e $stamp && ! -e $root/.thumpa-partial ]]; then
    echo "$root is not empty and was not made by $0: name a new folder" >&2
    exit 1
  fi
  rm -rf "$root"
  mkdir -p "$root"
  touch "$root/.thumpa-partial"
}

# Marks the fill finished with `text` in the stamp file.
finish_own_folder() {
  local root=$1 stamp=$2 text=$3
  echo "$text" >"$stamp"
  rm -f "$root/.thumpa-partial"
}

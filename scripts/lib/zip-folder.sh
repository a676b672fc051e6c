# shellcheck shell=bash
# Sourced by the package writers (scripts/package-handheld.sh, scripts/package-windows.sh):
#   zip_folder STAGE ENTRY ZIP   zips the folder STAGE/ENTRY as ZIP, every entry dated
#                                2000-01-01 00:00 UTC and listed in sorted order, so that the
#                                same files always give the same bytes. The zip is written
#                                beside its place and renamed into it once complete, so an
#                                interrupted run leaves no half zip under the real name.

zip_folder() {
  local stage=$1 entry=$2 zip_path=$3 partial=$3.partial
  find "$stage/$entry" -exec touch -h -d "2000-01-01 00:00:00 UTC" {} +
  mkdir -p "$(dirname "$zip_path")"
  rm -f "$partial"
  (cd "$stage" && find "$entry" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$partial") || {
    rm -f "$partial"
    return 1
  }
  mv -f "$partial" "$zip_path"
}

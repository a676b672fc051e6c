# Sourced by the scripts that measure (bench.sh, fault-campaign.sh, fuzz.sh), so that the figures
# in docs/ are always those of the last run. A block of figures in a document lies between
#   <!-- figures: NAME, written by scripts/SCRIPT.sh -->
#   <!-- end of figures: NAME -->
# and write_doc_figures DOC NAME FILE puts FILE's text between the two, with a blank line on
# each side. A document without the marks is an error: the figures would silently go nowhere.

write_doc_figures() {
  local doc=$1 name=$2 file=$3
  if ! grep -q -- "^<!-- figures: $name," "$doc" || ! grep -q -- "^<!-- end of figures: $name -->" "$doc"; then
    echo "$doc has no marks for the figures \"$name\"" >&2
    return 1
  fi
  awk -v name="$name" -v file="$file" '
    index($0, "<!-- figures: " name ",") == 1 {
      print; print ""
      while ((getline line < file) > 0) {
        if (line != "") started = 1
        if (started) print line
      }
      print ""; skipping = 1; next
    }
    $0 == "<!-- end of figures: " name " -->" { skipping = 0 }
    !skipping' "$doc" >"$doc.new"
  mv "$doc.new" "$doc"
  echo "Figures \"$name\" written to ${doc#"$PWD"/}" >&2
}

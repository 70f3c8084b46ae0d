#!/usr/bin/env bash
# Prints the source-package entries apt needs for `apt-get source`, taken
# from the package sources the machine already has: for every binary entry
# (a deb822 stanza whose Types hold "deb", or a one-line "deb" entry) an
# entry with Types "deb-src" and the same URIs, suites, components and
# options (Signed-By among them), as one deb822 file. Prints nothing when
# some source entry exists already; fails when there is no binary entry to
# take one from. Only the files apt reads are looked at: sources.list,
# sources.list.d/*.list and sources.list.d/*.sources.
#   scripts/deb-src-sources.sh [apt-directory]      (default /etc/apt)
set -euo pipefail
apt="${1:-/etc/apt}"
lists=()
[ -f "$apt/sources.list" ] && lists+=("$apt/sources.list")
sources=()
for file in "$apt"/sources.list.d/*.list; do [ -f "$file" ] && lists+=("$file"); done
for file in "$apt"/sources.list.d/*.sources; do [ -f "$file" ] && sources+=("$file"); done

# One-line entries: "deb [key=value ...] uri suite [component ...]".
one_line='
  function field(key) {
    if (key == "arch") return "Architectures"
    if (key == "lang") return "Languages"
    if (key == "target") return "Targets"
    if (key == "pdiffs") return "PDiffs"
    n = split(key, part, "-"); name = ""
    for (i = 1; i <= n; i++)
      name = name (i > 1 ? "-" : "") toupper(substr(part[i], 1, 1)) substr(part[i], 2)
    return name
  }
  { sub(/#.*/, "") }
  $1 == "deb-src" { found = 1; next }
  $1 != "deb" { next }
  {
    line = $0; sub(/^[ \t]*deb[ \t]+/, "", line); options = ""
    if (line ~ /^\[/) {
      options = substr(line, 2, index(line, "]") - 2)
      line = substr(line, index(line, "]") + 1)
    }
    n = split(line, word, /[ \t]+/); k = 0
    for (i = 1; i <= n; i++) if (word[i] != "") w[++k] = word[i]
    if (k < 2) next
    entry = "Types: deb-src\nURIs: " w[1] "\nSuites: " w[2]
    if (k > 2) { entry = entry "\nComponents:"; for (i = 3; i <= k; i++) entry = entry " " w[i] }
    m = split(options, option, /[ \t]+/)
    for (i = 1; i <= m; i++) {
      eq = index(option[i], "=")
      # "key+=value" and "key-=value" change a default; they have no deb822 form.
      if (eq < 2 || substr(option[i], eq - 1, 1) ~ /[+-]/) continue
      value = substr(option[i], eq + 1); gsub(/,/, " ", value)
      entry = entry "\n" field(substr(option[i], 1, eq - 1)) ": " value
    }
    out[++entries] = entry
  }
  END {
    if (found) { print "FOUND"; exit }
    for (i = 1; i <= entries; i++) print out[i] "\n"
  }'

# deb822 stanzas: blank lines separate them, "#" lines are comments, a line
# that starts with a blank continues the field before it.
stanzas='
  function flush() {
    if (types ~ /(^|[ \t])deb-src([ \t]|$)/ && enabled) found = 1
    if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled && body != "")
      out[++entries] = "Types: deb-src\n" body
    types = ""; body = ""; enabled = 1
  }
  BEGIN { enabled = 1 }
  FNR == 1 && NR > 1 { flush() }
  /^#/ { next }
  /^[ \t]*$/ { flush(); next }
  /^[ \t]/ { if (keep) body = body "\n" $0; next }
  {
    name = tolower(substr($0, 1, index($0, ":") - 1)); keep = 1
    if (name == "types") { types = substr($0, index($0, ":") + 1); keep = 0; next }
    if (name == "enabled") { if ($0 ~ /:[ \t]*[Nn][Oo][ \t]*$/) enabled = 0; keep = 0; next }
    body = body (body == "" ? "" : "\n") $0
  }
  END {
    flush()
    if (found) { print "FOUND"; exit }
    for (i = 1; i <= entries; i++) print out[i] "\n"
  }'

derived=""
if [ "${#lists[@]}" -gt 0 ]; then derived+="$(awk "$one_line" "${lists[@]}")"$'\n\n'; fi
if [ "${#sources[@]}" -gt 0 ]; then derived+="$(awk "$stanzas" "${sources[@]}")"$'\n\n'; fi
if grep -qx FOUND <<<"$derived"; then exit 0; fi
if ! grep -q '^Types: deb-src' <<<"$derived"; then
  echo "no package source in $apt to take a source-package entry from" >&2
  exit 1
fi
# One blank line between stanzas, none at the end.
printf '%s\n' "$derived" | cat -s | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'

# Finds the Debian archive this machine installs from, in its own apt sources.
#
# apt_archive_uri [SOURCES_LIST] [SOURCES_DIR] [CODENAME]
#   Prints the first URI that serves CODENAME (the release itself, not CODENAME-security or
#   CODENAME-updates) in the classic one-line form (SOURCES_LIST and SOURCES_DIR/*.list) or in the
#   deb822 form (SOURCES_DIR/*.sources). Disabled entries are skipped. Prints nothing and returns 1
#   when no source names the release.

apt_archive_uri() {
  local list=${1:-/etc/apt/sources.list} dir=${2:-/etc/apt/sources.list.d} codename=${3:-}
  if [ -z "$codename" ] && [ -r /etc/os-release ]; then
    codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  fi
  [ -n "$codename" ] || return 1
  local files=() f
  [ -r "$list" ] && files+=("$list")
  for f in "$dir"/*.list "$dir"/*.sources; do
    [ -r "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 1
  awk -v want="$codename" '
    function flush() {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no" && uris != "") {
        n = split(suites, s, /[ \t]+/)
        for (i = 1; i <= n; i++) if (s[i] == want) { split(uris, u, /[ \t]+/); print u[1]; found = 1; exit }
      }
      types = ""; uris = ""; suites = ""; enabled = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]*#/) next
      line = $0; key = line; sub(/:.*/, "", key); val = line; sub(/^[^:]*:[ \t]*/, "", val)
      key = tolower(key)
      if (key == "types") types = val
      else if (key == "uris") uris = val
      else if (key == "suites") suites = val
      else if (key == "enabled") enabled = tolower(val)
      next
    }
    {
      sub(/#.*/, "")
      if ($1 != "deb") next
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == want) { print $i; found = 1; exit }
    }
    END { if (!found) flush(); if (!found) exit 1 }
  ' "${files[@]}"
}

#!/usr/bin/env bash
# The set-up finds the Debian archive in the machine's own apt sources, in both file forms.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/apt_archive.sh"
data=$here/data
status=0
check() { # name expected-output expected-rc list dir
  local got rc
  got=$(apt_archive_uri "$4" "$5" bookworm); rc=$?
  if [ "$got" != "$2" ] || [ "$rc" != "$3" ]; then
    echo "FAIL $1: got '$got' (rc $rc), expected '$2' (rc $3)"; status=1
  else
    echo "ok   $1"
  fi
}
check "classic sources.list"  http://mirror.example.test/debian 0 "$data/classic/sources.list" "$data/classic/d"
check "deb822 .sources"       http://archive.example.test/debian 0 "$data/deb822/missing.list" "$data/deb822/d"
check "no source for release" "" 1 "$data/none/missing.list" "$data/none/d"
check "no files at all"       "" 1 "$data/none/missing.list" "$data/none/nothing"
# The set-up stops with a message that names the files it looked in.
grep -q 'no Debian archive found .*sources.list' "$here/../../scripts/setup" || { echo "FAIL setup message"; status=1; }
exit $status

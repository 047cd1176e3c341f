#!/usr/bin/env bash
# Runs $LQX_KEYRING_TEST on a private session bus with gnome-keyring's Secret Service unlocked.
set -euo pipefail
exec dbus-run-session -- bash -c '
  echo -n "keyring-test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon takes its bus name a moment after it started; the test needs it running, not merely
  # activatable (activation would start a second, locked keyring).
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"; then
      exec "$LQX_KEYRING_TEST"
    fi
    sleep 0.1
  done
  echo "gnome-keyring did not take its bus name" >&2
  exit 1
' 2> >(grep -v "Failed to set fd limit" >&2)

#!/usr/bin/env bash
# scripts/extract never replaces what it should not: a read-only result is kept, a linked video gets
# its results next to the link (the files next to its target are left alone), and a run that finds no
# subtitle keeps the earlier results. Each refusal exits non-zero with the reason.
# Arguments: the repository folder and the fixtures folder.
set -euo pipefail
repo=$1 fixtures=$2
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME/kelvo"
free=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[rest]\nport=%s\n' "$free" > "$XDG_CONFIG_HOME/kelvo/lqxocr.conf"

fail() { echo "FAIL: $*" >&2; exit 1; }

# One windowless LQXOCR serves every run of the script here.
build=${LQX_BUILD_DIR:-$repo/build}
"$build/bin/LQXOCR" --clikey mpqrz39684028 >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work" || true' EXIT
for _ in $(seq 1 600); do
  [ "$(curl -s --max-time 5 "http://127.0.0.1:$free/hello")" = "Hello from LQXOCR!" ] && break
  kill -0 $server 2>/dev/null || { cat "$work/server.log" >&2; fail "the windowless LQXOCR ended"; }
  sleep 0.2
done

earlier=$'1\n00:00:01,000 --> 00:00:02,000\nan earlier result\n'
fingerprint() { for f in "$@"; do if [ -e "$f" ]; then stat -c '%a %s' "$f"; sha256sum < "$f"; else echo "none $f"; fi; done; }

# A read-only NAME.srt: kept, nothing written, non-zero exit with the reason.
mkdir -p "$work/ro"
cp "$fixtures/rest_subtitles.mp4" "$work/ro/clip.mp4"
printf '%s' "$earlier" > "$work/ro/clip.srt"
chmod 444 "$work/ro/clip.srt"
before=$(fingerprint "$work/ro/clip.srt" "$work/ro/clip.txt")
if "$repo/scripts/extract" "$work/ro/clip.mp4" --region 0,560,1280,160 --interval 8 2>"$work/err-ro"; then
  fail "a read-only result was replaced with exit status 0"
fi
grep -q "clip.srt is read-only" "$work/err-ro" || { cat "$work/err-ro" >&2; fail "no reason for the read-only result"; }
[ "$(fingerprint "$work/ro/clip.srt" "$work/ro/clip.txt")" = "$before" ] || fail "the read-only result or its neighbour changed"

# A linked video: the results go next to the link; the results next to its target stay as they were.
mkdir -p "$work/target" "$work/links"
cp "$fixtures/rest_subtitles.mp4" "$work/target/movie.mp4"
printf '%s' "$earlier" > "$work/target/movie.srt"
printf 'an earlier text\n' > "$work/target/movie.txt"
ln -s ../target/movie.mp4 "$work/links/shown.mp4"
before=$(fingerprint "$work/target/movie.srt" "$work/target/movie.txt")
"$repo/scripts/extract" "$work/links/shown.mp4" --region 0,560,1280,160 --interval 8 2>"$work/err-link" \
  || { cat "$work/err-link" >&2; fail "extract through a link exited with $?"; }
[ "$(fingerprint "$work/target/movie.srt" "$work/target/movie.txt")" = "$before" ] || fail "the results next to the link's target were replaced"
grep -qi "lazy dog" "$work/links/shown.srt" || fail "no SRT next to the link"
[ -s "$work/links/shown.txt" ] || fail "no text next to the link"

# No frame sampled (an interval past the end): no subtitle, so the earlier results are kept.
mkdir -p "$work/iv"
cp "$fixtures/rest_subtitles.mp4" "$work/iv/clip.mp4"
printf '%s' "$earlier" > "$work/iv/clip.srt"
printf 'an earlier text\n' > "$work/iv/clip.txt"
before=$(fingerprint "$work/iv/clip.srt" "$work/iv/clip.txt")
if "$repo/scripts/extract" "$work/iv/clip.mp4" --region 0,560,1280,160 --interval 100000 2>"$work/err-iv"; then
  fail "earlier results were replaced by empty ones with exit status 0"
fi
grep -q "kept the earlier" "$work/err-iv" || { cat "$work/err-iv" >&2; fail "no reason for keeping the earlier results"; }
grep -q "识别间隔" "$work/err-iv" || { cat "$work/err-iv" >&2; fail "the run's own note is not shown"; }
[ "$(fingerprint "$work/iv/clip.srt" "$work/iv/clip.txt")" = "$before" ] || fail "the earlier results changed"
ls -A "$work/iv" | grep -q '^\.extract-' && fail "a temporary file was left behind"
echo "extract keeps: all checks passed"

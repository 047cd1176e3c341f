#!/usr/bin/env bash
# scripts/extract on a generated video: writes the subtitles next to it; a failed run exits non-zero.
# Arguments: the repository folder and the fixtures folder.
set -euo pipefail
repo=$1 fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME/kelvo"
# Nothing answers on the configured port, so the script starts its own windowless LQXOCR.
free=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[rest]\nport=%s\n' "$free" > "$XDG_CONFIG_HOME/kelvo/lqxocr.conf"

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/my videos"
cp "$fixtures/rest_subtitles.mp4" "$work/my videos/clip.v1.mp4"
"$repo/scripts/extract" "$work/my videos/clip.v1.mp4" --region 0,560,1280,160 --interval 2 2>"$work/err" \
  || { cat "$work/err" >&2; fail "extract exited with $?"; }
srt="$work/my videos/clip.v1.srt" txt="$work/my videos/clip.v1.txt"
[ -s "$srt" ] || fail "no SRT written"
[ -s "$txt" ] || fail "no text written"
for line in "quick brown fox" "lazy dog" "Subtitles from a video"; do
  grep -qi "$line" "$srt" || { cat "$srt" >&2; fail "SRT lacks '$line'"; }
  grep -qi "$line" "$txt" || { cat "$txt" >&2; fail "text lacks '$line'"; }
done
grep -q -- "-->" "$srt" || fail "SRT without times"
grep -qi "NEWS CHANNEL" "$srt" && fail "text outside the region was recognised"
grep -q "100%" "$work/err" || { cat "$work/err" >&2; fail "no progress shown"; }

# A short phone clip with a channel logo, over the whole frame (the default): the subtitles, no logo.
cp "$fixtures/clips/logo8.mp4" "$work/phone clip.mp4"
"$repo/scripts/extract" "$work/phone clip.mp4" 2>"$work/err4" || { cat "$work/err4" >&2; fail "extract on a clip with a logo exited with $?"; }
for line in "Where did you put the keys" "钥匙在桌子上" "Thank you so much"; do
  grep -qF "$line" "$work/phone clip.srt" || { cat "$work/phone clip.srt" >&2; fail "SRT of the clip lacks '$line'"; }
done
[ "$(grep -c -- "-->" "$work/phone clip.srt")" = 3 ] || { cat "$work/phone clip.srt" >&2; fail "not 3 subtitles"; }
grep -q "CCTV\|电影频道" "$work/phone clip.srt" && fail "the logo came out as a subtitle"

# Over the whole frame beside text that changes in every frame (a frame counter in a corner), and
# white subtitles over white specks with a logo: every subtitle, exactly, and nothing else.
for clip in counter24 specks8; do
  cp "$fixtures/clips/$clip.mp4" "$work/$clip.mp4"
  "$repo/scripts/extract" "$work/$clip.mp4" 2>"$work/err-$clip" || { cat "$work/err-$clip" >&2; fail "extract on $clip exited with $?"; }
done
expect_lines() {   # SRT, then its subtitles in order
  local srt=$1
  shift
  [ "$(grep -v -- '-->' "$srt" | grep -v '^[0-9]*$' | grep -v '^$')" = "$(printf '%s\n' "$@")" ] \
    || { cat "$srt" >&2; fail "$(basename "$srt") does not hold exactly its subtitles"; }
}
expect_lines "$work/counter24.srt" "We should have left an hour ago" "路上车太多了" "Nobody told me about the road works" \
  "Next time we take the train" "我同意" "Is that the station over there" "Yes, just past the bridge" "Finally"
expect_lines "$work/specks8.srt" "We have to leave right now" "The quick brown fox jumps" "Then we check the weather" \
  "See you all in the next video"

# Text that only flashes: the run completes, writes an empty SRT and says why.
cp "$fixtures/clips/flash3.mp4" "$work/flash.mp4"
"$repo/scripts/extract" "$work/flash.mp4" --region 0,500,1280,220 --interval 2 2>"$work/err5" \
  || { cat "$work/err5" >&2; fail "extract on flashing text exited with $?"; }
grep -q "3 frames had text, no subtitle block passed the filter" "$work/err5" \
  || { cat "$work/err5" >&2; fail "no word on the frames with text"; }
[ ! -s "$work/flash.srt" ] || fail "subtitles from flashing text"

# A file that is no video: refused before anything starts, with the reason, nothing written.
echo "not a video" > "$work/broken.mp4"
if "$repo/scripts/extract" "$work/broken.mp4" 2>"$work/err2"; then fail "a file that is no video exited 0"; fi
grep -q "not a video or audio file" "$work/err2" || { cat "$work/err2" >&2; fail "no reason given"; }
[ ! -e "$work/broken.srt" ] || fail "an SRT was written for a file that is no video"

# A video named as one of the results: refused, and the file is left as it was.
for name in "clip.txt" "clip.SRT"; do
  cp "$fixtures/rest_subtitles.mp4" "$work/$name"
  before=$(sha256sum < "$work/$name")
  if "$repo/scripts/extract" "$work/$name" 2>"$work/err6"; then fail "$name was accepted"; fi
  grep -q "would be overwritten" "$work/err6" || { cat "$work/err6" >&2; fail "no reason given for $name"; }
  [ "$(sha256sum < "$work/$name")" = "$before" ] || fail "$name was changed"
done

# An LQXOCR already serving on the configured port is used as it is.
build=${LQX_BUILD_DIR:-$repo/build}
"$build/bin/LQXOCR" --clikey mpqrz39684028 >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work" || true' EXIT
# Its start may take long on a busy machine: wait for it to answer (or to end), not for a time.
for _ in $(seq 1 600); do
  [ "$(curl -s --max-time 5 "http://127.0.0.1:$free/hello")" = "Hello from LQXOCR!" ] && break
  kill -0 $server 2>/dev/null || { cat "$work/server.log" >&2; fail "the windowless LQXOCR ended"; }
  sleep 0.2
done
rm -f "$srt"
"$repo/scripts/extract" "$work/my videos/clip.v1.mp4" --region 0,560,1280,160 2>"$work/err3" \
  || { cat "$work/err3" >&2; fail "extract through the running LQXOCR exited with $?"; }
grep -q "新任务创建" "$work/server.log" || fail "the running LQXOCR did not get the task"
grep -qi "lazy dog" "$srt" || fail "no SRT through the running LQXOCR"
kill $server
wait $server 2>/dev/null || true

# Bad options are refused before anything runs.
if "$repo/scripts/extract" "$work/my videos/clip.v1.mp4" --engine TESS 2>/dev/null; then fail "unknown engine accepted"; fi
if "$repo/scripts/extract" "$work/my videos/clip.v1.mp4" --interval 0 2>/dev/null; then fail "interval 0 accepted"; fi
echo "extract: all checks passed"

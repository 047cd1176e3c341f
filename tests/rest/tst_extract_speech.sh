#!/usr/bin/env bash
# scripts/extract on speech: a sound file (no video track) is read with the built-in whisper model;
# --engine WHISPER, --language and --vad with the English-only model chosen in the settings.
# Arguments: the repository folder.
set -euo pipefail
repo=$1
build=${LQX_BUILD_DIR:-$repo/build}
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME/kelvo"
# Nothing answers on the configured port, so the script starts its own windowless LQXOCR.
free=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[rest]\nport=%s\n' "$free" > "$XDG_CONFIG_HOME/kelvo/lqxocr.conf"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Speech for a new user: a sound file (no video track) is read with the built-in whisper model, and
# the console says so.
espeak-ng -s 150 -w "$work/talk.wav" "The weather is fine today. We will walk to the river."
ffmpeg -loglevel error -y -i "$work/talk.wav" -ar 16000 -ac 1 "$work/talk.mp3"
"$repo/scripts/extract" "$work/talk.mp3" 2>"$work/err7" || { cat "$work/err7" >&2; fail "extract on talk.mp3 exited with $?"; }
grep -q "has no video track: recognising its speech with the whisper model .*ggml-base.bin" "$work/err7" \
  || { cat "$work/err7" >&2; fail "no word on speech with the built-in model"; }
for word in today walk river; do
  grep -qi "$word" "$work/talk.srt" || { cat "$work/talk.srt" >&2; fail "the speech SRT lacks '$word'"; }
done
if "$repo/scripts/extract" "$work/talk.mp3" --engine PPOCR 2>"$work/err8"; then fail "PaddleOCR accepted a sound file"; fi
grep -q "no video track for PPOCR" "$work/err8" || { cat "$work/err8" >&2; fail "no reason for PPOCR on sound"; }

# The English-only model chosen, German asked for, voice-activity detection on, the interface in
# English: English is read and the windowless LQXOCR says why, in English.
cat >> "$XDG_CONFIG_HOME/kelvo/lqxocr.conf" <<CONF

[WhisperSetting]
model_selection_name=$build/Resources/models/whisper/ggml-tiny.en.bin

[General]
%20QSettings_KEY_GeneralSettin_rj_language=en
CONF
rm -f "$work/talk.srt"
"$repo/scripts/extract" "$work/talk.mp3" --engine WHISPER --language de --vad 2>"$work/err9" \
  || { cat "$work/err9" >&2; fail "extract with tiny.en exited with $?"; }
grep -q "whisper model .*ggml-tiny.en.bin" "$work/err9" || { cat "$work/err9" >&2; fail "the chosen model is not named"; }
grep -q "reads English only" "$work/err9" || { cat "$work/err9" >&2; fail "no English note on an English-only model"; }
grep -qi "river" "$work/talk.srt" || { cat "$work/talk.srt" >&2; fail "tiny.en did not read English"; }
if "$repo/scripts/extract" "$work/talk.mp3" --language "en;rm" 2>/dev/null; then fail "a bad language code was accepted"; fi
# A code speech recognition does not know is refused with the codes it knows, not read as "auto".
if "$repo/scripts/extract" "$work/talk.mp3" --language xx 2>"$work/err10"; then fail "the unknown language xx was accepted"; fi
grep -q '"xx".*auto, en, zh' "$work/err10" || { cat "$work/err10" >&2; fail "no list of codes for xx"; }

echo "extract speech: all checks passed"

#!/usr/bin/env bash
# A long spoken sound file (15 minutes of the two test sentences over and over, 16 kHz mono WAV):
# a speech run of it lasts far longer than a test waits for a program to end.
set -euo pipefail
out=${1:?fixtures folder}
cd "$out"
[ -f long_speech.wav ] && exit 0
[ -f speech_two.wav ] || { echo "speech_two.wav is missing: the speech fixture makes it" >&2; exit 1; }
ffmpeg -nostdin -loglevel error -y -stream_loop -1 -i speech_two.wav -t 900 -ar 16000 -ac 1 -c:a pcm_s16le long_speech.tmp.wav
mv long_speech.tmp.wav long_speech.wav

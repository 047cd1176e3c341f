#!/bin/bash
# Clips for readable speech subtitles and progress (made after the speech and real_speech fixtures):
#   music_only.wav      8 s of plucked chords and a drum-like beat, no speech, 16 kHz mono
#   short_tone.wav      a tone of 0.3 s
#   real_pauses_music.wav  the two-minute talk (real_pauses.wav) over the music, about 12 dB below it
#   long_talk.mp3       ten minutes: speech_two.wav (two sentences) at the start of every minute, 44.1 kHz MP3
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
all=(music_only.wav short_tone.wav real_pauses_music.wav long_talk.mp3)
done=1
for f in "${all[@]}"; do [ -f "$f" ] || done=0; done
[ $done = 1 ] && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Two bars of chords, plucked, over a low beat: the same every time (no random source).
sox -n -r 16000 -b 16 -c 1 "$tmp/c1.wav" synth 1 pluck C3 pluck E3 pluck G3 pluck C4 vol 0.5
sox -n -r 16000 -b 16 -c 1 "$tmp/c2.wav" synth 1 pluck A2 pluck C3 pluck E3 pluck A3 vol 0.5
sox -n -r 16000 -b 16 -c 1 "$tmp/c3.wav" synth 1 pluck F2 pluck A2 pluck C3 pluck F3 vol 0.5
sox -n -r 16000 -b 16 -c 1 "$tmp/c4.wav" synth 1 pluck G2 pluck B2 pluck D3 pluck G3 vol 0.5
sox "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/c3.wav" "$tmp/c4.wav" "$tmp/bars.wav"
sox -n -r 16000 -b 16 -c 1 "$tmp/beat.wav" synth 0.5 sine 60 fade q 0.005 0.5 0.45 vol 0.4 repeat 7
sox -m "$tmp/bars.wav" "$tmp/beat.wav" "$tmp/both.wav"
sox "$tmp/both.wav" "$tmp/music.wav" repeat 1
sox -n -r 16000 -b 16 -c 1 "$tmp/tone.wav" synth 0.3 sine 440 vol 0.5

# The talk over the music, looped for its length.
total=$(ffprobe -v error -show_entries format=duration -of csv=p=0 real_pauses.wav)
ffmpeg -v error -y -stream_loop -1 -i "$tmp/music.wav" -t "$total" -af "volume=0.25" -ar 16000 -ac 1 "$tmp/bed.wav"
ffmpeg -v error -y -i real_pauses.wav -i "$tmp/bed.wav" -filter_complex "[0][1]amix=inputs=2:duration=first:normalize=0" \
  -ar 16000 -ac 1 -c:a pcm_s16le "$tmp/mixed.wav"

ffmpeg -v error -y -i speech_two.wav -af "apad=whole_dur=60" -ar 16000 -ac 1 -c:a pcm_s16le "$tmp/minute.wav"
ffmpeg -v error -y -stream_loop 9 -i "$tmp/minute.wav" -t 600 -ar 44100 -ac 1 -c:a libmp3lame -b:a 32k "$tmp/long.mp3"

mv "$tmp/music.wav" music_only.wav
mv "$tmp/tone.wav" short_tone.wav
mv "$tmp/mixed.wav" real_pauses_music.wav
mv "$tmp/long.mp3" long_talk.mp3

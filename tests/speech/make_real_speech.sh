#!/bin/bash
# Speech clips for the tests on real whisper weights, spoken by espeak-ng from known English text:
#   real_para30.wav        one paragraph, about 30 s, 16 kHz mono
#   real_pauses.wav        a two-minute talk: sentences with pauses of 2 to 5 s, 16 kHz mono
#   real_pauses.times      start and end (ms) of each sentence of it, one a line
#   real_pauses_noise.wav  the same with white noise mixed in by sox (fixed seed: the same every time)
#   real_pauses.mp3        the same as MP3, 44.1 kHz stereo
#   real_pauses.mp4        the same as AAC in MP4 (with a video track)
#   real_pauses.webm       the same as Opus in WebM
#   real_pauses_8k.wav     the same as 8 kHz WAV
#   real_para30.txt, real_pauses.txt  the text spoken
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
all=(real_para30.wav real_para30.txt real_pauses.wav real_pauses.times real_pauses.txt real_pauses_noise.wav
     real_pauses.mp3 real_pauses.mp4 real_pauses.webm real_pauses_8k.wav)
done=1
for f in "${all[@]}"; do [ -f "$f" ] || done=0; done
[ $done = 1 ] && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

para="The old lighthouse stood at the edge of the cliff for more than a hundred years. \
Every night the keeper climbed the narrow stairs and lit the great lamp. \
Ships passing in the dark could see its light from far away, and the sailors knew that they were close to home. \
When the storms came, the keeper stayed awake until morning, watching the waves break against the rocks below. \
Today the lamp is turned by a small machine, but people still come to climb the stairs and look out over the sea."
printf '%s\n' "$para" > "$tmp/para.txt"
espeak-ng -s 160 -w "$tmp/para.wav" "$para"
ffmpeg -v error -y -i "$tmp/para.wav" -ar 16000 -ac 1 -c:a pcm_s16le "$tmp/para16.wav"

sentences=(
  "Good morning, and welcome to the weekly meeting of the garden club."
  "Today we will talk about planting trees in the spring."
  "The best time to plant a young tree is early in the season."
  "Dig a hole that is twice as wide as the roots."
  "Water the tree slowly so that the soil can drink it in."
  "Many people forget to protect the bark from hungry rabbits."
  "A simple fence of wire will keep them away."
  "Next month we will visit the farm on the other side of the river."
  "Please bring warm clothes and a pair of strong boots."
  "The bus will leave from the library at nine in the morning."
  "Lunch will be served in the old barn near the orchard."
  "After lunch we will walk along the river to see the birds."
  "If it rains, we will stay inside and watch a short film."
  "The club has bought new tools for the community garden."
  "Anyone who wants to borrow a spade or a rake may ask at the front desk."
  "We are also looking for people to help with the summer fair."
  "There will be music, games for children, and a large table of fresh bread."
  "Our neighbours from the village choir have promised to sing in the evening."
  "Thank you all for coming, and see you next week."
)
pauses=(2.0 3.5 2.5 5.0 3.0 4.0 2.0 4.5 3.0 2.5 5.0 3.5 2.0 3.0 4.0 2.5 3.5 2.0 4.5 2.0)
: > "$tmp/pauses.txt"
: > "$tmp/list.txt"
: > "$tmp/times"
ffmpeg -v error -y -f lavfi -t 1.0 -i anullsrc=r=16000:cl=mono -c:a pcm_s16le "$tmp/lead.wav"
echo "file '$tmp/lead.wav'" >> "$tmp/list.txt"
t=1000
for i in "${!sentences[@]}"; do
  s=${sentences[$i]}
  printf '%s\n' "$s" >> "$tmp/pauses.txt"
  espeak-ng -s 160 -w "$tmp/s$i.wav" "$s"
  ffmpeg -v error -y -i "$tmp/s$i.wav" \
    -af "silenceremove=start_periods=1:start_threshold=-50dB,areverse,silenceremove=start_periods=1:start_threshold=-50dB,areverse" \
    -ar 16000 -ac 1 -c:a pcm_s16le "$tmp/t$i.wav"
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/t$i.wav")
  ffmpeg -v error -y -f lavfi -t "${pauses[$i]}" -i anullsrc=r=16000:cl=mono -c:a pcm_s16le "$tmp/p$i.wav"
  echo "file '$tmp/t$i.wav'" >> "$tmp/list.txt"
  echo "file '$tmp/p$i.wav'" >> "$tmp/list.txt"
  e=$(awk -v t="$t" -v d="$d" 'BEGIN { printf "%d", t + d * 1000 }')
  echo "$t $e" >> "$tmp/times"
  t=$(awk -v e="$e" -v p="${pauses[$i]}" 'BEGIN { printf "%d", e + p * 1000 }')
done
ffmpeg -v error -y -f concat -safe 0 -i "$tmp/list.txt" -c:a pcm_s16le -ar 16000 -ac 1 "$tmp/pauses.wav"
total=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/pauses.wav")

# White noise about 15 dB below the speech; sox -R: the same noise on every run.
sox -R -n -r 16000 -c 1 -b 16 "$tmp/noise.wav" synth "$total" whitenoise vol 0.03
sox -R -m "$tmp/pauses.wav" "$tmp/noise.wav" -b 16 "$tmp/noisy.wav"

ffmpeg -v error -y -i "$tmp/pauses.wav" -ar 44100 -ac 2 -c:a libmp3lame -b:a 128k "$tmp/pauses.mp3"
ffmpeg -v error -y -f lavfi -i "color=c=0x203040:s=160x120:r=10" -i "$tmp/pauses.wav" -t "$total" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -ar 48000 -ac 2 -shortest "$tmp/pauses.mp4"
ffmpeg -v error -y -i "$tmp/pauses.wav" -c:a libopus -b:a 48k -ar 48000 "$tmp/pauses.webm"
ffmpeg -v error -y -i "$tmp/pauses.wav" -ar 8000 -ac 1 -c:a pcm_s16le "$tmp/pauses8k.wav"

mv "$tmp/para16.wav" real_para30.wav
mv "$tmp/para.txt" real_para30.txt
mv "$tmp/pauses.txt" real_pauses.txt
mv "$tmp/times" real_pauses.times
mv "$tmp/noisy.wav" real_pauses_noise.wav
mv "$tmp/pauses.mp3" real_pauses.mp3
mv "$tmp/pauses.mp4" real_pauses.mp4
mv "$tmp/pauses.webm" real_pauses.webm
mv "$tmp/pauses8k.wav" real_pauses_8k.wav
mv "$tmp/pauses.wav" real_pauses.wav

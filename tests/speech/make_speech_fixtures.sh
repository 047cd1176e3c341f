#!/bin/bash
# Speech fixtures: two spoken English sentences with silence around them, as a 16 kHz WAV and as an
# mp4 with a video track; a silent WAV; a video without sound. speech_two.spans holds the true spans
# (start and end in ms, one sentence a line). The silence after each sentence is long enough
# (2.5 s) for the voice-activity detector to close the span.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
[ -f speech_two.wav ] && [ -f speech_two.mp4 ] && [ -f speech_two.spans ] && [ -f silent.wav ] && [ -f video_only.mp4 ] && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -w "$tmp/a.wav" "Hello, this is the first subtitle line."
espeak-ng -w "$tmp/b.wav" "And here comes the second sentence of the test."
for s in a b; do
  ffmpeg -v error -y -i "$tmp/$s.wav" -af "silenceremove=start_periods=1:start_threshold=-50dB,areverse,silenceremove=start_periods=1:start_threshold=-50dB,areverse" -ar 16000 -ac 1 "$tmp/${s}16.wav"
done
da=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/a16.wav")
db=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/b16.wav")
ffmpeg -v error -y -f lavfi -t 1.5 -i anullsrc=r=16000:cl=mono -ar 16000 -ac 1 "$tmp/s15.wav"
ffmpeg -v error -y -f lavfi -t 2.5 -i anullsrc=r=16000:cl=mono -ar 16000 -ac 1 "$tmp/s25.wav"
ffmpeg -v error -y -i "$tmp/s15.wav" -i "$tmp/a16.wav" -i "$tmp/s25.wav" -i "$tmp/b16.wav" -i "$tmp/s25.wav" \
  -filter_complex "[0][1][2][3][4]concat=n=5:v=0:a=1" -ar 16000 -ac 1 -c:a pcm_s16le "$tmp/two.wav"
awk -v a="$da" -v b="$db" 'BEGIN { s1=1500; e1=s1+a*1000; s2=e1+2500; e2=s2+b*1000; printf "%d %d\n%d %d\n", s1, e1, s2, e2 }' > "$tmp/spans"

total=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/two.wav")
ffmpeg -v error -y -f lavfi -i "color=c=0x203040:s=320x240:r=25" -i "$tmp/two.wav" -t "$total" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -ar 44100 -ac 2 -shortest "$tmp/two.mp4"
ffmpeg -v error -y -f lavfi -t 3 -i anullsrc=r=16000:cl=mono -c:a pcm_s16le "$tmp/silent.wav"
ffmpeg -v error -y -f lavfi -i "color=c=black:s=320x240:r=25" -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$tmp/video_only.mp4"

mv "$tmp/two.wav" speech_two.wav
mv "$tmp/two.mp4" speech_two.mp4
mv "$tmp/silent.wav" silent.wav
mv "$tmp/video_only.mp4" video_only.mp4
mv "$tmp/spans" speech_two.spans

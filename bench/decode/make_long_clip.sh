#!/usr/bin/env bash
# The clip of bench_decode: 10 minutes of 1280 x 720 at 25 frames per second and about 55 Mbit/s,
# a moving test picture under heavy temporal noise, with a new English line burned into the bottom
# band every 3 s. x264's usual frame layout (three B-frames, a key frame every 2 s).
#   make_long_clip.sh OUTPUT.mp4 [SECONDS]
set -euo pipefail
out=${1:?output file}
seconds=${2:-600}
dir=$(dirname "$out")
mkdir -p "$dir"
srt="$dir/long_lines.srt"
lines=("The morning train left the station early" "Nobody noticed the letter on the table"
       "She counted the steps down to the river" "We will meet again before the winter"
       "His old radio still played the same song")
stamp() { printf '%02d:%02d:%02d,%03d' $(($1 / 3600000)) $(($1 / 60000 % 60)) $(($1 / 1000 % 60)) $(($1 % 1000)); }
: > "$srt"
for ((i = 0; i < seconds / 3; ++i)); do
  printf '%d\n%s --> %s\n%s %d\n\n' $((i + 1)) "$(stamp $((i * 3000)))" "$(stamp $((i * 3000 + 2500)))" \
    "${lines[i % ${#lines[@]}]}" $((i + 1)) >> "$srt"
done
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=s=1280x720:r=25:d=$seconds" \
  -vf "noise=alls=22:allf=t,subtitles=$srt:force_style='FontName=WenQuanYi Micro Hei,FontSize=24,Outline=2'" \
  -c:v libx264 -preset veryfast -b:v 55M -maxrate 60M -bufsize 110M -g 50 -pix_fmt yuv420p "$out.part.mp4"
mv "$out.part.mp4" "$out"

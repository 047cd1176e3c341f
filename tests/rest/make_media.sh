#!/usr/bin/env bash
# Media for the REST interface tests, made once: a 720p video with three burned-in subtitles at the
# bottom and a caption at the top that lies outside the subtitle region.
set -euo pipefail
out=$1
mkdir -p "$out"
video=$out/rest_subtitles.mp4
[ -s "$video" ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/subs.srt" <<'SRT'
1
00:00:00,300 --> 00:00:01,900
The quick brown fox

2
00:00:02,300 --> 00:00:03,900
jumps over the lazy dog

3
00:00:04,300 --> 00:00:05,700
Subtitles from a video
SRT
ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x203040:s=1280x720:r=25 -t 6 \
  -vf "drawtext=fontfile=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:text='NEWS CHANNEL':fontsize=40:fontcolor=white:x=40:y=40,subtitles=$tmp/subs.srt:force_style='FontName=WenQuanYi Micro Hei,FontSize=28,Outline=2'" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$tmp/v.mp4"
mv "$tmp/v.mp4" "$video"

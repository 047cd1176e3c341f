#!/usr/bin/env bash
# Media for the task list tests: two 6 s 720p videos, each burned from an SRT file that is also its
# expected result, a 640x360 video, a short spoken audio file and a text file.
set -euo pipefail
out=${1:?fixtures folder}
mkdir -p "$out/tasks"
cd "$out/tasks"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
style="FontName=WenQuanYi Micro Hei,FontSize=22,PrimaryColour=&H00FFFFFF,OutlineColour=&H00000000,BorderStyle=1,Outline=1,Shadow=0,Alignment=2,MarginV=20"

burn() { # name: name.srt -> name.mp4
  local name=$1
  [ -f "$name.mp4" ] && return 0
  ff -f lavfi -i color=c=0x203040:s=1280x720:r=25:d=6 -f lavfi -i anullsrc=r=16000:cl=mono \
     -vf "subtitles=$name.srt:force_style='$style'" \
     -t 6 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -c:a aac -shortest "$name.tmp.mp4"
  mv "$name.tmp.mp4" "$name.mp4"
}

cat > first.srt <<'SRT'
1
00:00:00,800 --> 00:00:02,600
Good morning everyone

2
00:00:03,400 --> 00:00:05,200
Welcome to the batch page
SRT
cat > second.srt <<'SRT'
1
00:00:01,000 --> 00:00:03,000
Second video first line

2
00:00:03,800 --> 00:00:05,400
And it ends right here
SRT
burn first
burn second

if [ ! -f small.mp4 ]; then
  ff -f lavfi -i testsrc=s=640x360:r=25:d=3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p small.tmp.mp4
  mv small.tmp.mp4 small.mp4
fi
if [ ! -f voice.m4a ]; then
  tmp=$(mktemp -d)
  espeak-ng -w "$tmp/voice.wav" "Hello, this is a short test of the speech engine."
  ff -i "$tmp/voice.wav" -ar 16000 -ac 1 -c:a aac "$tmp/voice.m4a"
  mv "$tmp/voice.m4a" voice.m4a
  rm -rf "$tmp"
fi
[ -f notes.txt ] || printf 'These are notes, not media.\n' > notes.txt

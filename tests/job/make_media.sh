#!/usr/bin/env bash
# Media for the job tests: an 8 s 720p video with two subtitles in the bottom band, a portrait video
# stored turned, an audio file and a file that is no media at all.
set -euo pipefail
out=${1:?fixtures folder}
mkdir -p "$out/job"
cd "$out/job"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

if [ ! -f subs8.mp4 ]; then
  style="fontfile=$font:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=610"
  ff -f lavfi -i color=c=0x203040:s=1280x720:r=25:d=8 -f lavfi -i anullsrc=r=16000:cl=mono \
     -vf "drawtext=$style:text='Hello from the first line':enable='between(t,1,3)',drawtext=$style:text='Second subtitle shows here':enable='between(t,4.5,6.5)'" \
     -t 8 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -c:a aac -shortest subs8.tmp.mp4
  mv subs8.tmp.mp4 subs8.mp4
fi
if [ ! -f portrait.mp4 ]; then
  # Stored 640 x 360 with a display matrix that turns it upright (360 x 640), as phones record.
  ff -f lavfi -i testsrc=s=640x360:r=25:d=2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p portrait.tmp.mp4
  ff -i portrait.tmp.mp4 -c copy -metadata:s:v:0 rotate=90 portrait.rot.mp4
  rm portrait.tmp.mp4
  mv portrait.rot.mp4 portrait.mp4
fi
if [ ! -f tone.m4a ]; then
  ff -f lavfi -i sine=frequency=440:duration=3 -c:a aac tone.tmp.m4a
  mv tone.tmp.m4a tone.m4a
fi
if [ ! -f notmedia.mp4 ]; then
  printf 'This is a text file and no media at all.\n%.0s' {1..40} > notmedia.mp4
fi

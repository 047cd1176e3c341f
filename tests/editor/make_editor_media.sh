#!/usr/bin/env bash
# Media for the editor tests: a 12 s 720p video with a sound track and four subtitles at known times
# in the bottom band (traditional Chinese and English), and 4 s of a picture without text. The
# portrait video stored turned and the sound file without pictures are the job tests' (fixture
# job_media).
set -euo pipefail
out=${1:?fixtures folder}
mkdir -p "$out/editor"
cd "$out/editor"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

if [ ! -f journey.mp4 ]; then
  printf '歡迎觀看這個節目' > line1.txt
  printf 'Hello everyone' > line2.txt
  printf '謝謝大家的支持' > line3.txt
  printf 'Hello and goodbye' > line4.txt
  style="fontfile=$font:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=610"
  ff -f lavfi -i color=c=0x203040:s=1280x720:r=25:d=12 -f lavfi -i sine=frequency=440:sample_rate=16000:duration=12 \
     -vf "drawtext=$style:textfile=line1.txt:enable='between(t,1,3)',drawtext=$style:textfile=line2.txt:enable='between(t,4,6)',drawtext=$style:textfile=line3.txt:enable='between(t,7,9)',drawtext=$style:textfile=line4.txt:enable='between(t,10,11.5)'" \
     -t 12 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 32k -shortest journey.tmp.mp4
  mv journey.tmp.mp4 journey.mp4
fi

# A picture without any text (its colour turning), for the analysis that finds nothing.
if [ ! -f notext.mp4 ]; then
  ff -f lavfi -i "color=c=0x305070:s=1280x720:r=25,hue=h=t*60" -t 4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
     -g 25 notext.tmp.mp4
  mv notext.tmp.mp4 notext.mp4
fi

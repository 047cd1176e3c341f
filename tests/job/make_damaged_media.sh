#!/usr/bin/env bash
# Damaged and unusual media, made once from one short clip: three subtitles over a moving, textured
# background (a zooming fractal with noise) at a low bit rate, 640x360, 25 frames per second, 8 s, a
# key frame every second. Every source is seeded: the files are the same on every machine.
#   clip.mp4            the clip itself (index at the front, as phones and web exports write it)
#   zeroed_third.mp4    its middle third of bytes zeroed
#   cut10/50/90.mp4     cut after 10 %, 50 % and 90 % of its bytes
#   one_frame.mp4       one frame's data zeroed (the last frame before the key frame at 4 s)
#   raw.h264            the bare video stream: no container, no timestamps, no duration
#   piped.mkv, .webm    written through a pipe: no duration, no index
#   rotated.mp4         portrait, stored turned with a tag that turns it upright
#   vfr.mp4             variable frame rate: 25 frames per second, then every third frame only
#   speech.m4a          a spoken sentence (AAC, index at the front)
#   speech_damaged.m4a  its middle third of bytes zeroed
#   speech_cut.m4a      cut after 60 % of its bytes (a file still being copied)
set -euo pipefail
out=${1:?fixtures folder}/damaged
mkdir -p "$out"
cd "$out"
[ -f done ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

ass() { # ass <file> <width> <height> <font size>
  cat > "$1" <<EOF
[Script Info]
ScriptType: v4.00+
PlayResX: $2
PlayResY: $3

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,WenQuanYi Micro Hei,$4,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,20,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0,0,0,,Open the door slowly
Dialogue: 0,0:00:03.00,0:00:05.00,Default,,0,0,0,,Nobody was waiting there
Dialogue: 0,0:00:05.50,0:00:07.50,Default,,0,0,0,,The lights went out again
EOF
}
background() { # background <size>
  echo "mandelbrot=s=$1:r=25:start_x=-0.743643887037158704752191506114774:start_y=-0.131825904205311970493132056385139:start_scale=0.01:end_scale=0.0005:end_pts=200"
}
zero() { # zero <file> <offset> <count>
  dd if=/dev/zero of="$1" bs=1 seek="$2" count="$3" conv=notrunc status=none
}

ass "$tmp/land.ass" 640 360 24
ff -f lavfi -i "$(background 640x360)" -t 8 -vf "noise=alls=12:allf=t:all_seed=7,subtitles=$tmp/land.ass" \
   -c:v libx264 -preset veryfast -crf 32 -g 25 -pix_fmt yuv420p -movflags +faststart "$tmp/clip.mp4"
size=$(stat -c %s "$tmp/clip.mp4")

cp "$tmp/clip.mp4" "$tmp/zeroed_third.mp4"
zero "$tmp/zeroed_third.mp4" $((size / 3)) $((size / 3))
for p in 10 50 90; do head -c $((size * p / 100)) "$tmp/clip.mp4" > "$tmp/cut$p.mp4"; done

# The packet that comes right before the key frame at 4 s in the file: nothing refers to it.
# (ffprobe writes the packet's size, then its position, then its flags.)
read -r pos psize < <(ffprobe -v error -select_streams v:0 -show_entries packet=pos,size,flags -of csv=p=0 "$tmp/clip.mp4" \
  | awk -F, '{ if ($3 ~ /K/ && ++keys == 5) { print prevpos, prevsize; exit } prevsize = $1; prevpos = $2 }')
cp "$tmp/clip.mp4" "$tmp/one_frame.mp4"
zero "$tmp/one_frame.mp4" "$pos" "$psize"

ff -i "$tmp/clip.mp4" -c:v copy -bsf:v h264_mp4toannexb -f h264 "$tmp/raw.h264"
ff -i "$tmp/clip.mp4" -c:v copy -f matroska - | cat > "$tmp/piped.mkv"
ff -i "$tmp/clip.mp4" -c:v libvpx -crf 10 -b:v 2M -deadline realtime -cpu-used 8 -f webm - | cat > "$tmp/piped.webm"

# Upright 360x640, stored turned a quarter to the right, with the tag that turns it back a quarter to
# the left (what ffprobe shows as rotation 90).
ass "$tmp/port.ass" 360 640 20
ff -f lavfi -i "$(background 360x640)" -t 8 -vf "noise=alls=12:allf=t:all_seed=7,subtitles=$tmp/port.ass,transpose=1" \
   -c:v libx264 -preset veryfast -crf 32 -g 25 -pix_fmt yuv420p "$tmp/turned.mp4"
ff -i "$tmp/turned.mp4" -c copy -metadata:s:v:0 rotate=90 -movflags +faststart "$tmp/rotated.mp4"

ff -i "$tmp/clip.mp4" -vf "select='lt(n\,75)+not(mod(n\,3))'" -fps_mode vfr \
   -c:v libx264 -preset veryfast -crf 32 -g 25 -pix_fmt yuv420p -movflags +faststart "$tmp/vfr.mp4"

espeak-ng -w "$tmp/speech.wav" "The weather was fine, so we walked along the river until the evening came."
ff -i "$tmp/speech.wav" -c:a aac -b:a 64k -movflags +faststart "$tmp/speech.m4a"
asize=$(stat -c %s "$tmp/speech.m4a")
cp "$tmp/speech.m4a" "$tmp/speech_damaged.m4a"
zero "$tmp/speech_damaged.m4a" $((asize / 3)) $((asize / 3))
head -c $((asize * 60 / 100)) "$tmp/speech.m4a" > "$tmp/speech_cut.m4a"

mv "$tmp"/clip.mp4 "$tmp"/zeroed_third.mp4 "$tmp"/cut10.mp4 "$tmp"/cut50.mp4 "$tmp"/cut90.mp4 "$tmp"/one_frame.mp4 \
   "$tmp"/raw.h264 "$tmp"/piped.mkv "$tmp"/piped.webm "$tmp"/rotated.mp4 "$tmp"/vfr.mp4 \
   "$tmp"/speech.m4a "$tmp"/speech_damaged.m4a "$tmp"/speech_cut.m4a .
touch done

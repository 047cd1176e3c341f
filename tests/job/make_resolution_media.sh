#!/usr/bin/env bash
# One short subtitle clip rendered at 854x480, 1280x720, 1920x1080, 2560x1440 and 3840x2160: white
# outlined English lines at the bottom over a moving, textured background (a zooming fractal with
# noise), crf 23, 25 frames per second, 4.8 s. The text is drawn at each size (not scaled up), so
# every clip is what a camera of that resolution records. Seeded: the same files on every machine.
#   res<height>.mp4
set -euo pipefail
out=${1:?fixtures folder}/resolution
mkdir -p "$out"
cd "$out"
[ -f done ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# The background once, small; each size scales it up.
ff -f lavfi -i "mandelbrot=s=640x360:r=25:start_x=-0.743643887037158704752191506114774:start_y=-0.131825904205311970493132056385139:start_scale=0.02:end_scale=0.002:end_pts=120" \
   -t 4.8 -vf "noise=alls=14:allf=u:all_seed=5" -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p "$tmp/background.mp4"

for size in 854x480 1280x720 1920x1080 2560x1440 3840x2160; do
  w=${size%x*}; h=${size#*x}
  font=$((h * 55 / 1000)); outline=$(( (h + 359) / 360 )); margin=$((h * 45 / 1000))
  cat > "$tmp/$h.ass" <<ASS
[Script Info]
ScriptType: v4.00+
PlayResX: $w
PlayResY: $h

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,WenQuanYi Micro Hei,$font,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,$outline,0,2,10,10,$margin,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.40,0:00:01.60,Default,,0,0,0,,Perfect day for a long walk
Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,First coffee, then the river
Dialogue: 0,0:00:03.40,0:00:04.60,Default,,0,0,0,,See you at the old bridge
ASS
  ff -i "$tmp/background.mp4" -vf "scale=$w:$h:flags=bicubic,subtitles=$tmp/$h.ass" \
     -c:v libx264 -preset veryfast -crf 23 -g 25 -pix_fmt yuv420p -movflags +faststart "$tmp/res$h.mp4"
done
mv "$tmp"/res*.mp4 .
touch done

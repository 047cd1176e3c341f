#!/usr/bin/env bash
# Ordinary clips that the post-filter once got wrong, 25 frames per second like most films:
#   dialogue5.mp4   5 s, a line of dialogue on screen the whole clip, the reply under it for 2 s;
#   words8.mp4      8 s, a short reply whose letters begin the next line ("No!" / "Nobody move!");
#   steps13.mp4     13 s on a plain picture, four subtitles of about 3 s, read at any interval;
#   steps13.ogv     the same subtitles in Theora over still colour bars: the encoder stores a frame
#                   only where the picture changes, a few frames a second or fewer;
#   dots14.mp4      14 s, seven English lines over white specks drifting on black.
# tst_job_filter.cpp and tst_job_texture.cpp list what each clip shows.
set -euo pipefail
export LC_ALL=C.UTF-8
out=${1:?fixtures folder}
mkdir -p "$out/clips"
cd "$out/clips"
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
texts=$(mktemp -d)
trap 'rm -rf "$texts"' EXIT

# A subtitle line at the bottom, centred, shown from $2 (inclusive) to $3 (exclusive) seconds; $4
# raises it (the upper line of two), $5 is the font size (52 at 720p).
sub() {
  local text=$1 from=$2 to=$3 raise=${4:-0} size=${5:-52} file
  file=$(mktemp "$texts/XXXXXX")
  printf '%s' "$text" > "$file"
  printf "drawtext=textfile=%s:expansion=none:fontfile=%s:fontsize=%s:fontcolor=white:borderw=4:bordercolor=black:x=(w-text_w)/2:y=h-%s-%s:enable='gte(t,%s)*lt(t,%s)'" \
    "$file" "$latin" "$size" "$((size * 2 + 16))" "$raise" "$from" "$to"
}

# clip NAME SECONDS SOURCE FILTER...
clip() {
  local name=$1 seconds=$2 source=$3
  shift 3
  [ -f "$name.mp4" ] && return 0
  local chain
  chain=$(IFS=,; echo "$*")
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$source" -vf "$chain" -t "$seconds" \
    -c:v libx264 -preset ultrafast -crf 28 -pix_fmt yuv420p "$name.tmp.mp4"
  mv "$name.tmp.mp4" "$name.mp4"
}

moving="mandelbrot=s=640x360:r=25,scale=1280:720"

clip dialogue5 5 "$moving" \
  "$(sub '- Where were you last night?' 0 5 70)" "$(sub '- At home, with my sister.' 1.5 3.5)"

clip words8 8 "$moving" \
  "$(sub 'No!' 0.5 1.1)" "$(sub 'Nobody move!' 1.1 3.1)" \
  "$(sub 'Yes.' 4.0 4.6)" "$(sub 'Yesterday I saw him.' 4.6 6.6)"

# The four subtitles of the sampling clips, as drawn text and as SubRip for the Theora file.
clip steps13 13 "color=c=0x203040:s=640x360:r=25" \
  "$(sub 'Where did you put the keys' 0.5 3.5 0 34)" "$(sub 'They are on the table' 4.0 7.0 0 34)" \
  "$(sub 'Thank you so much' 7.5 10.5 0 34)" "$(sub 'See you tomorrow' 11.0 12.8 0 34)"
if [ ! -f steps13.ogv ]; then
  cat > "$texts/steps.srt" <<'SRT'
1
00:00:00,500 --> 00:00:03,500
Where did you put the keys

2
00:00:04,000 --> 00:00:07,000
They are on the table

3
00:00:07,500 --> 00:00:10,500
Thank you so much

4
00:00:11,000 --> 00:00:12,800
See you tomorrow
SRT
  ffmpeg -nostdin -loglevel error -y -f lavfi -i smptehdbars=s=640x360:r=25 -t 13 \
    -vf "subtitles=$texts/steps.srt:force_style='FontName=DejaVu Sans,Bold=1,FontSize=22'" \
    -c:v libtheora -q:v 7 steps13.tmp.ogv
  mv steps13.tmp.ogv steps13.ogv
fi

# White specks on black drifting like snow: the recogniser reads glyphs in them here and there.
clip dots14 14 "life=s=640x360:r=25:ratio=0.1:seed=3:life_color=white:death_color=black:mold=0,scale=1280:720:flags=neighbor,scroll=h=0.004:v=-0.006" \
  "$(sub 'The train leaves at noon' 0.5 2.3)" "$(sub 'We should pack tonight' 2.5 4.3)" \
  "$(sub 'Did you call your mother' 4.5 6.3)" "$(sub 'Our friends will meet us' 6.5 8.3)" \
  "$(sub 'Bring the blue umbrella' 8.5 10.3)" "$(sub 'It might rain later' 10.5 12.3)" \
  "$(sub 'See you at the station' 12.5 13.9)"

#!/usr/bin/env bash
# Short 720p clips for the text a block keeps: subtitles whose marks carry meaning (a decimal point,
# the colon of a time, a thousands separator, a final "?" or "？") over white specks drifting on
# black, and the specks without any text. 10 frames per second, crf 32, like the clips of
# make_clips.sh.
#   make_vote_media.sh FIXTURES
# tst_job_marks.cpp lists what each clip shows.
set -euo pipefail
export LC_ALL=C.UTF-8
out=${1:?fixtures folder}
mkdir -p "$out/clips"
cd "$out/clips"
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
texts=$(mktemp -d)
trap 'rm -rf "$texts"' EXIT

has_cjk() { [ "$(printf '%s' "$1" | LC_ALL=C grep -c '[^ -~]')" != 0 ]; }

# A white subtitle line with a black outline at the bottom, centred, shown from $2 (inclusive) to $3
# (exclusive) seconds. The text goes through a file, so that no character needs escaping.
sub() {
  local text=$1 from=$2 to=$3 font=$latin file
  if has_cjk "$text"; then font=$cjk; fi
  file=$(mktemp "$texts/XXXXXX")
  printf '%s' "$text" > "$file"
  printf "drawtext=textfile=%s:expansion=none:fontfile=%s:fontsize=52:fontcolor=white:borderw=4:bordercolor=black:x=(w-text_w)/2:y=h-120:enable='gte(t,%s)*lt(t,%s)'" \
    "$file" "$font" "$from" "$to"
}

background() {
  case $1 in
    # White specks on black drifting like snow (the pattern's still shapes move too).
    specks) echo "life=s=640x360:r=10:ratio=0.1:seed=3:life_color=white:death_color=black:mold=0,scale=1280:720:flags=neighbor,scroll=h=0.004:v=-0.006" ;;
  esac
}

# clip NAME SECONDS BACKGROUND FILTER...
clip() {
  local name=$1 seconds=$2 bg=$3
  shift 3
  [ -f "$name.mp4" ] && return 0
  local chain
  chain=$(IFS=,; echo "$*")
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$(background "$bg")" -vf "$chain" -t "$seconds" \
    -c:v libx264 -preset ultrafast -crf 32 -pix_fmt yuv420p "$name.tmp.mp4"
  mv "$name.tmp.mp4" "$name.mp4"
}

# The marks of numbers and of sentence ends, over white specks (the slot from 6.1 to 7.7 s stays
# empty: an ellipsis drawn there is read with one dot or none on most frames).
clip marks_en10 10 specks "$(sub 'Prices rose 3.5% in May' 0.4 2.0)" "$(sub 'The train leaves at 5:30' 2.3 3.9)" \
  "$(sub 'Really?' 4.2 5.8)" "$(sub 'It costs 1,250 dollars' 8.0 9.6)"
clip marks_zh4 4 specks "$(sub '我们走吧。' 0.4 2.0)" "$(sub '你真的要走吗？' 2.3 3.9)"
# No text at all: read at every frame, the specks give glyphs here and there.
clip notext6 6 specks null

#!/usr/bin/env bash
# Short clips whose text changes little or sits on still pictures: where a run that reuses the
# readings of unchanged text could go wrong. 25 frames per second, ultrafast, into FIXTURES/reuse.
#   still_<picture>_<logo>.mp4  two white outlined subtitles over a still light (215), dark or
#                               half-light (dark top, light bottom) picture, with no logo, a white logo
#                               on black or a black logo on white in the top right corner (720p, 4.5 s)
#   gate720.mp4                 one 30 px line changing in place on a still dark slide, 2 s each:
#                               "Gate 6", "Gate 8", "$16", "$18", "16元", "18元" (720p, 12 s)
#   clock720.mp4                a 28 px clock and a 28 px score changing in place (720p, 6 s)
#   board1080.mp4               a price (32 px), a time (36 px) and a score (40 px) changing in place
#                               at different times (1080p, 6 s)
#   price4k.mp4                 a 90 px price "$16" then "$18" (4K, 2.4 s)
#   really720.mp4               "Really." then "Really?" as subtitles over a still picture (720p, 5 s)
#   notext.mp4                  a moving fractal without any text (640x360, 4 s)
#   overlay5.mp4                "- Where were you last night?" for all 5 s, "- At home, with my
#                               sister." under it from 1.5 to 3.5 s (720p)
#   swallow7.mp4                "No!" then "Nobody move!", "Yes." then "Yesterday I saw him." (720p)
#   clean12.mp4                 three 3 s subtitles on a still picture, for long intervals (640x360)
#   vfr13.ogv                   Theora over colour bars with three subtitles: few frames a second
#   bframes.avi                 MPEG-4 Part 2 with B-frames in AVI, two subtitles (640x360, 6 s)
#   specks6.mp4                 lines with a decimal point and a time over drifting white specks (720p)
#   busy10.mp4                  three small subtitles (libass) over a moving coloured pattern with
#                               noise at crf 32, the benchmark's textured clip in short (720p, 10 s)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/drawtext_lib.sh"
export LC_ALL=C.UTF-8
out=${1:?fixtures folder}/reuse
mkdir -p "$out"
cd "$out"
[ -f done.2 ] && exit 0
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
texts=$(mktemp -d)
trap 'rm -rf "$texts"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }


# A white subtitle with a black outline, centred at the bottom; $4 raises it, $5 is its size.
sub() {
  local size=${5:-48}
  shown "$1" "$2" "$3" "fontfile=$latin" "fontsize=$size" fontcolor=white borderw=3 bordercolor=black \
    "x=(w-text_w)/2" "y=h-110-${4:-0}"
}

# A line of a slide at x, y: $1 text, $2 from, $3 to, $4 size, $5 x, $6 y (the same place for every
# text it is followed by, so that only the changed characters change).
line() {
  shown "$1" "$2" "$3" "fontfile=$cjk" "fontsize=$4" fontcolor=white "x=$5" "y=$6"
}

# clip NAME SECONDS SOURCE FILTER...: an H.264 clip of the source under the filters.
clip() {
  local name=$1 seconds=$2 source=$3
  shift 3
  local chain
  chain=$(IFS=,; echo "$*")
  ff -f lavfi -i "$source" -vf "$chain" -t "$seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$texts/$name"
  mv "$texts/$name" "$name"
}

dark=0x203040
light=0xd7d7d7
for picture in light dark half; do
  case $picture in
    light) source="color=c=$light:s=1280x720:r=25" base=null ;;
    dark) source="color=c=$dark:s=1280x720:r=25" base=null ;;
    half) source="color=c=$dark:s=1280x720:r=25" base="drawbox=x=0:y=360:w=1280:h=360:color=$light:t=fill" ;;
  esac
  for logo in none white black; do
    case $logo in
      none) mark=null ;;
      white) mark=$(shown 'NEWS 24' 0 5 "fontfile=$cjk" fontsize=32 fontcolor=white box=1 boxcolor=black boxborderw=8 'x=w-text_w-30' y=24) ;;
      black) mark=$(shown 'NEWS 24' 0 5 "fontfile=$cjk" fontsize=32 fontcolor=black box=1 boxcolor=white boxborderw=8 'x=w-text_w-30' y=24) ;;
    esac
    clip "still_${picture}_${logo}.mp4" 4.5 "$source" "$base" "$mark" \
      "$(sub 'Keep the light on for me' 0.5 2.0)" "$(sub 'We will be home by nine' 2.5 4.0)"
  done
done

clip gate720.mp4 12 "color=c=$dark:s=1280x720:r=25" \
  "$(line 'Gate 6' 0 2 30 200 300)" "$(line 'Gate 8' 2 4 30 200 300)" "$(line '$16' 4 6 30 200 300)" \
  "$(line '$18' 6 8 30 200 300)" "$(line '16元' 8 10 30 200 300)" "$(line '18元' 10 12 30 200 300)"

clip clock720.mp4 6 "color=c=$dark:s=1280x720:r=25" \
  "$(line '10:45' 0 2 28 100 200)" "$(line '10:46' 2 4 28 100 200)" "$(line '10:47' 4 6 28 100 200)" \
  "$(line 'Home 2 Away 1' 0 3 28 100 400)" "$(line 'Home 2 Away 2' 3 6 28 100 400)"

clip board1080.mp4 6 "color=c=$dark:s=1920x1080:r=25" \
  "$(line 'Coffee $16' 0 2 32 300 200)" "$(line 'Coffee $18' 2 6 32 300 200)" \
  "$(line 'Train 10:45' 0 4 36 300 500)" "$(line 'Train 10:48' 4 6 36 300 500)" \
  "$(line 'Home 3 Away 1' 0 3 40 300 800)" "$(line 'Home 3 Away 2' 3 6 40 300 800)"

clip price4k.mp4 2.4 "color=c=$dark:s=3840x2160:r=25" \
  "$(line '$16' 0 1.2 90 1600 1800)" "$(line '$18' 1.2 2.4 90 1600 1800)"

clip really720.mp4 5 "color=c=$dark:s=1280x720:r=25" "$(sub 'Really.' 0.5 2.5)" "$(sub 'Really?' 2.5 4.5)"

clip notext.mp4 4 "mandelbrot=s=640x360:r=25" null

clip overlay5.mp4 5 "color=c=$dark:s=1280x720:r=25" \
  "$(sub '- Where were you last night?' 0 5 64)" "$(sub '- At home, with my sister.' 1.5 3.5)"

clip swallow7.mp4 7 "color=c=$dark:s=1280x720:r=25" \
  "$(sub 'No!' 0.5 1.1)" "$(sub 'Nobody move!' 1.1 3.1)" "$(sub 'Yes.' 3.6 4.6)" "$(sub 'Yesterday I saw him.' 4.6 6.6)"

clip clean12.mp4 12 "color=c=$dark:s=640x360:r=25" \
  "$(sub 'The boat leaves at dawn' 0.5 3.5 0 28)" "$(sub 'Bring a warm coat' 4.5 7.5 0 28)" \
  "$(sub 'We will wait by the pier' 8.5 11.5 0 28)"

# Theora keeps few frames where the picture rarely changes.
ff -f lavfi -i "smptehdbars=s=640x360:r=25" -t 13 \
  -vf "$(sub 'Look at the colours' 1 4 0 28),$(sub 'They never move' 5 8 0 28),$(sub 'Time to go' 9 12 0 28)" \
  -c:v libtheora "$texts/vfr13.ogv"
mv "$texts/vfr13.ogv" vfr13.ogv

ff -f lavfi -i "testsrc2=s=640x360:r=25" -t 6 \
  -vf "$(sub 'An old kind of file' 0.5 2.5 0 28),$(sub 'It still plays fine' 3 5 0 28)" \
  -c:v mpeg4 -bf 2 -q:v 4 "$texts/bframes.avi"
mv "$texts/bframes.avi" bframes.avi

clip specks6.mp4 6 "life=s=640x360:r=25:ratio=0.1:seed=3:life_color=white:death_color=black:mold=0,scale=1280:720:flags=neighbor" \
  "$(sub 'Prices rose 3.5% in May' 0.5 2.5)" "$(sub 'We leave at 5:30' 3 5)"

# The recogniser loses the narrow space between two words here in most frames ("dryuntil").
printf '1\n00:00:00,500 --> 00:00:03,000\nKeep the map dry until we reach the hills\n\n2\n00:00:03,500 --> 00:00:06,000\nThe baker sold out of bread by noon\n\n3\n00:00:06,500 --> 00:00:09,000\nTurn left at the tower and walk on\n' \
  > "$texts/busy10.srt"
ff -f lavfi -i "life=s=1280x720:r=25:ratio=0.12:mold=8:seed=2:life_color=#9a8a60:death_color=#203040:mold_color=#405060" -t 10 \
  -vf "noise=alls=18:allf=t:all_seed=2,subtitles=$texts/busy10.srt:force_style='FontName=WenQuanYi Micro Hei,FontSize=24,Outline=2'" \
  -c:v libx264 -preset veryfast -crf 32 -pix_fmt yuv420p -g 50 "$texts/busy10.mp4"
mv "$texts/busy10.mp4" busy10.mp4

touch done.2

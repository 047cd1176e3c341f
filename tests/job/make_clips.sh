#!/usr/bin/env bash
# Short 720p clips over textured, moving backgrounds (ffmpeg's mandelbrot, life and cellauto sources
# with noise, crf 32), 10 frames per second, subtitles at the bottom in English and Chinese.
#   make_clips.sh FIXTURES overlays: the overlays phone and social clips carry (a channel logo, a
#     running clock, a handle), look-alike numbered lines, and text that only flashes;
#   make_clips.sh FIXTURES reveals: back-to-back subtitles where the second extends the first, a pair
#     with a short gap, typewriter reveals of one and of two lines.
# tst_job_overlays.cpp and tst_job_reveals.cpp list what each clip shows.
set -euo pipefail
export LC_ALL=C.UTF-8
out=${1:?fixtures folder}
which=${2:?overlays or reveals}
mkdir -p "$out/clips"
cd "$out/clips"
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
texts=$(mktemp -d)
trap 'rm -rf "$texts"' EXIT

has_cjk() { [ "$(printf '%s' "$1" | LC_ALL=C grep -c '[^ -~]')" != 0 ]; }

# A drawtext filter for one text shown from $2 (inclusive) to $3 (exclusive) seconds; the rest of the
# arguments are drawtext options. The text goes through a file, so that no character needs escaping.
shown() {
  local text=$1 from=$2 to=$3
  shift 3
  local file opts
  file=$(mktemp "$texts/XXXXXX")
  printf '%s' "$text" > "$file"
  opts=$(IFS=:; echo "$*")
  printf "drawtext=textfile=%s:expansion=none:%s:enable='gte(t,%s)*lt(t,%s)'" "$file" "$opts" "$from" "$to"
}

# A subtitle line at the bottom, centred; $4 moves it up (the upper line of a two-line subtitle).
sub() {
  local raise=${4:-0} font=$latin
  if has_cjk "$1"; then font=$cjk; fi
  shown "$1" "$2" "$3" "fontfile=$font" fontsize=52 fontcolor=white borderw=4 bordercolor=black \
    "x=(w-text_w)/2" "y=h-120-$raise"
}

# A typewriter step that stays where the whole line will be: the revealed part padded to the whole
# line with spaces in a monospaced font (with ideographic spaces for Chinese). (sub() steps, on the
# other hand, are centred anew at every step.)
typed() {
  local part=$1 whole=$2 raise=${5:-0} font=$mono pad=' '
  if has_cjk "$whole"; then font=$cjk pad='　'; fi
  while [ ${#part} -lt ${#whole} ]; do part+=$pad; done
  shown "$part" "$3" "$4" "fontfile=$font" fontsize=52 fontcolor=white borderw=4 bordercolor=black \
    "x=(w-text_w)/2" "y=h-120-$raise"
}

# A channel logo in the top right corner, on a dark box, for the whole clip ($2 seconds).
logo() {
  shown "$1" 0 "$2" "fontfile=$cjk" fontsize=32 fontcolor=white box=1 boxcolor=black@0.6 boxborderw=8 \
    "x=w-text_w-30" y=24
}

background() {
  case $1 in
    mandelbrot) echo "mandelbrot=s=640x360:r=10,scale=1280:720,noise=alls=16:allf=t:all_seed=7" ;;
    life) echo "life=s=320x180:r=10:mold=25:ratio=0.2:seed=7:death_color=#304058:life_color=#8a7050:mold_color=#405a78,scale=1280:720:flags=neighbor,noise=alls=16:allf=t:all_seed=7" ;;
    cellauto) echo "cellauto=s=160x90:r=10:rule=30:random_fill_ratio=0.5:seed=7:scroll=1,scale=1280:720:flags=neighbor,format=yuv420p,eq=contrast=0.3,colorchannelmixer=rr=0.6:gg=0.7:bb=0.9,noise=alls=16:allf=t:all_seed=7" ;;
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

if [ "$which" = overlays ]; then
  clip logo5 5 mandelbrot "$(logo 'NEWS 24' 5)" \
    "$(sub 'The first subtitle is here' 0.4 1.6)" "$(sub 'And a second one follows' 1.9 3.1)" \
    "$(sub 'The last line of the clip' 3.4 4.6)"
  clip logo8 8 life "$(logo '电影频道 CCTV' 8)" \
    "$(sub 'Where did you put the keys' 0.5 2.5)" "$(sub '钥匙在桌子上' 3.0 5.0)" \
    "$(sub 'Thank you so much' 5.5 7.5)"
  # A clock ticking every second (the time of day from the frame's time).
  clip clock8 8 life \
    "drawtext=fontfile=$mono:fontsize=32:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=w-text_w-30:y=24:text='%{pts\\:gmtime\\:1700000000\\:%H\\\\\\:%M\\\\\\:%S}'" \
    "$(sub 'Good morning everyone' 0.5 2.3)" "$(sub 'The meeting starts now' 2.6 4.4)" \
    "$(sub 'Please take your seats' 4.7 6.1)" "$(sub 'Let us begin' 6.4 7.8)"
  clip handle8 8 mandelbrot \
    "$(shown '@lqx.films' 0 8 "fontfile=$cjk" fontsize=34 fontcolor=white@0.85 borderw=2 bordercolor=black 'x=(w-text_w)/2' y=30)" \
    "$(sub 'Watch this trick' 0.5 2.5)" "$(sub '你一定会喜欢的' 3.0 5.0)" "$(sub 'Follow for more' 5.5 7.5)"
  clip logo30 30 life "$(logo 'NEWS 24' 30)" \
    "$(sub 'Breaking news this morning' 2 5)" "$(sub 'The river has flooded the town' 9 12)" \
    "$(sub 'Residents were moved to safety' 17 20)" "$(sub 'More at eleven' 25 28)"
  clip plain8 8 cellauto \
    "$(sub 'Nothing else is on screen' 0.5 2.5)" "$(sub '这里只有字幕' 3.0 5.0)" "$(sub 'Only the subtitles' 5.5 7.5)"
  # Look-alike numbered lines ("Take 1" and "Take 2" are 0.83 alike), 2 s each: six subtitles.
  clip lines12 12 life \
    "$(sub 'Take 1' 0 2)" "$(sub 'Take 2' 2 4)" "$(sub 'Take 3' 4 6)" \
    "$(sub 'Take 4' 6 8)" "$(sub 'Take 5' 8 10)" "$(sub 'Take 6' 10 12)"
  # A word flashing for a single frame (0.4, 1.4 and 2.4 s) on a plain picture: text, but no subtitle.
  if [ ! -f flash3.mp4 ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x203040:s=1280x720:r=10 \
      -vf "drawtext=fontfile=$latin:fontsize=52:fontcolor=white:x=(w-text_w)/2:y=h-120:text=FLASH:enable='eq(n\,4)+eq(n\,14)+eq(n\,24)'" \
      -t 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p flash3.tmp.mp4
    mv flash3.tmp.mp4 flash3.mp4
  fi
else
  clip extend_en 18 mandelbrot \
    "$(sub 'I know.' 0.5 2.5)" "$(sub 'I know that.' 2.5 4.5)" \
    "$(sub 'Where are you going?' 5.0 7.0)" "$(sub 'Where are you going now?' 7.0 9.0)" \
    "$(sub 'Maybe tomorrow.' 9.5 11.5)" "$(sub 'Maybe tomorrow then.' 11.7 13.7)" \
    "$(sub 'Wait' 14.2 14.5)" "$(sub 'Wait for' 14.5 14.8)" "$(sub 'Wait for it' 14.8 15.1)" \
    "$(sub 'Wait for it now' 15.1 17.1)"
  clip extend_two 8 life \
    "$(typed 'Where are' 'Where are you going' 0.5 0.8 64)" \
    "$(typed 'Where are you going' 'Where are you going' 0.8 4.5 64)" \
    "$(typed 'at this' 'at this hour?' 1.1 1.4)" "$(typed 'at this hour?' 'at this hour?' 1.4 4.5)" \
    "$(sub 'Home.' 5.0 7.0)"
  clip extend_zh 11 cellauto \
    "$(sub '我们明天见' 0.5 2.5)" "$(sub '我们明天见吧' 2.5 4.5)" \
    "$(typed '今天' '今天天气真好' 5.0 5.3)" "$(typed '今天天气' '今天天气真好' 5.3 5.6)" \
    "$(typed '今天天气真' '今天天气真好' 5.6 5.9)" "$(typed '今天天气真好' '今天天气真好' 5.9 7.9)" \
    "$(sub '走吧' 8.3 10.3)"
fi

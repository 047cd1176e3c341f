#!/usr/bin/env bash
# Short 720p clips over textured, moving backgrounds (ffmpeg's mandelbrot, life and cellauto sources
# with noise, crf 32), 10 frames per second, subtitles at the bottom in English and Chinese.
#   make_clips.sh FIXTURES overlays: the overlays phone and social clips carry (a channel logo, a
#     running clock, a handle), look-alike numbered lines, and text that only flashes;
#   make_clips.sh FIXTURES reveals: back-to-back subtitles where the second extends the first, a pair
#     with a short gap, typewriter reveals of one and of two lines;
#   make_clips.sh FIXTURES pictures: text that changes all the time beside the subtitles (a frame
#     counter, a stopwatch, a burned-in timecode, a scrolling ticker), white subtitles over white specks
#     on black with a logo (720p and 4K), lines shown twice with a short blank, karaoke lines.
# tst_job_overlays.cpp, tst_job_reveals.cpp and tst_job_pictures.cpp list what each clip shows.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/drawtext_lib.sh"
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
    # White specks on black drifting like snow (the pattern's still shapes move too).
    specks) echo "life=s=640x360:r=10:ratio=0.1:seed=3:life_color=white:death_color=black:mold=0,scale=1280:720:flags=neighbor,scroll=h=0.004:v=-0.006" ;;
    specks4k) echo "life=s=1280x720:r=10:ratio=0.1:seed=3:life_color=white:death_color=black:mold=0,scale=3840:2160:flags=neighbor,scroll=h=0.004:v=-0.006" ;;
    cellauto) echo "cellauto=s=160x90:r=10:rule=30:random_fill_ratio=0.5:seed=7:scroll=1,scale=1280:720:flags=neighbor,format=yuv420p,eq=contrast=0.3,colorchannelmixer=rr=0.6:gg=0.7:bb=0.9,noise=alls=16:allf=t:all_seed=7" ;;
  esac
}

# A drawtext filter whose text is expanded at every frame (counters, clocks), in a box at x, y.
running() {
  local text=$1 x=$2 y=$3 size=${4:-36} file
  file=$(mktemp "$texts/XXXXXX")
  printf '%s' "$text" > "$file"
  printf "drawtext=textfile=%s:expansion=normal:fontfile=%s:fontsize=%s:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=%s:y=%s" \
    "$file" "$mono" "$size" "$x" "$y"
}

# clip NAME SECONDS BACKGROUND FILTER...   (keyframes=N before it: a key frame every N frames, so that
# the editor's player seeks in it quickly; otherwise the encoder's default)
clip() {
  local name=$1 seconds=$2 bg=$3
  shift 3
  [ -f "$name.mp4" ] && return 0
  local chain
  chain=$(IFS=,; echo "$*")
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "$(background "$bg")" -vf "$chain" -t "$seconds" \
    -c:v libx264 -preset ultrafast -crf 32 ${keyframes:+-g "$keyframes"} -pix_fmt yuv420p "$name.tmp.mp4"
  mv "$name.tmp.mp4" "$name.mp4"
}

if [ "$which" = overlays ]; then
  clip logo5 5 mandelbrot "$(logo 'NEWS 24' 5)" \
    "$(sub 'The first subtitle is here' 0.4 1.6)" "$(sub 'And a second one follows' 1.9 3.1)" \
    "$(sub 'The last line of the clip' 3.4 4.6)"
  keyframes=10 clip logo8 8 life "$(logo '电影频道 CCTV' 8)" \
    "$(sub 'Where did you put the keys' 0.5 2.5)" "$(sub '钥匙在桌子上' 3.0 5.0)" \
    "$(sub 'Thank you so much' 5.5 7.5)"
  # A clock ticking every second (the time of day from the frame's time).
  keyframes=10 clip clock8 8 life \
    "drawtext=fontfile=$mono:fontsize=32:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=w-text_w-30:y=24:text='%{pts\\:gmtime\\:1700000000\\:%H\\\\\\:%M\\\\\\:%S}'" \
    "$(sub 'Good morning everyone' 0.5 2.3)" "$(sub 'The meeting starts now' 2.6 4.4)" \
    "$(sub 'Please take your seats' 4.7 6.1)" "$(sub 'Let us begin' 6.4 7.8)"
  clip handle8 8 mandelbrot \
    "$(shown '@lqx.films' 0 8 "fontfile=$cjk" fontsize=34 fontcolor=white@0.85 borderw=2 bordercolor=black 'x=(w-text_w)/2' y=30)" \
    "$(sub 'Watch this trick' 0.5 2.5)" "$(sub '你一定会喜欢的' 3.0 5.0)" "$(sub 'Follow for more' 5.5 7.5)"
  clip logo30 30 life "$(logo 'NEWS 24' 30)" \
    "$(sub 'Breaking news this morning' 2 5)" "$(sub 'The river has flooded the town' 9 12)" \
    "$(sub 'Residents were moved to safety' 17 20)" "$(sub 'More at eleven' 25 28)"
  keyframes=10 clip plain8 8 cellauto \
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
elif [ "$which" = pictures ]; then
  # A frame counter in the top left corner, a new number in every frame.
  keyframes=10 clip counter24 24 life "$(running '%{frame_num}' 30 24 40)" \
    "$(sub 'We should have left an hour ago' 0.5 2.7)" "$(sub '路上车太多了' 3.5 5.7)" \
    "$(sub 'Nobody told me about the road works' 6.5 8.7)" "$(sub 'Next time we take the train' 9.5 11.7)" \
    "$(sub '我同意' 12.5 14.7)" "$(sub 'Is that the station over there' 15.5 17.7)" \
    "$(sub 'Yes, just past the bridge' 18.5 20.7)" "$(sub 'Finally' 21.5 23.7)"
  # A stopwatch with tenths in the top left corner.
  clip stopwatch12 12 mandelbrot "$(running '%{eif:trunc(t/60):d:2}:%{eif:mod(trunc(t),60):d:2}.%{eif:mod(trunc(t*10),10):d}' 30 24 40)" \
    "$(sub 'On your marks' 0.5 2.5)" "$(sub 'The runners are away' 3.0 5.5)" \
    "$(sub 'What a start from lane four' 6.0 8.5)" "$(sub 'She takes the lead' 9.0 11.5)"
  # A timecode burned in at the top middle, hours:minutes:seconds:frames.
  clip timecode12 12 cellauto \
    "drawtext=fontfile=$mono:fontsize=36:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8:x=(w-text_w)/2:y=20:timecode='01\\:00\\:00\\:00':timecode_rate=10" \
    "$(sub 'Roll camera' 0.5 2.5)" "$(sub '开始' 3.0 5.0)" "$(sub 'Cut, that was perfect' 5.5 8.0)" \
    "$(sub 'Once more from the top' 8.5 11.5)"
  # A news ticker scrolling along a bar at the bottom, the subtitles above it.
  ticker=$(mktemp "$texts/XXXXXX")
  printf '%s' 'Markets close higher as shares rally +++ Sunny spells and light winds tomorrow +++ Roads clear after the storm +++' > "$ticker"
  clip ticker12 12 mandelbrot "drawbox=x=0:y=ih-64:w=iw:h=64:color=0x102040@0.9:t=fill" \
    "drawtext=textfile=$ticker:expansion=none:fontfile=$latin:fontsize=36:fontcolor=white:x=w-mod(t*240\,w+tw):y=h-52" \
    "$(sub 'Good evening' 0.5 2.5 70)" "$(sub 'Here is the news' 3.0 5.5 70)" \
    "$(sub 'The storm has passed' 6.0 8.5 70)" "$(sub 'Now the weather' 9.0 11.5 70)"
  # White subtitles over white specks on black, a channel name in a corner.
  clip specks8 8 specks "$(logo 'NEWS 24' 8)" \
    "$(sub 'We have to leave right now' 0.4 2.0)" "$(sub 'The quick brown fox jumps' 2.3 3.9)" \
    "$(sub 'Then we check the weather' 4.2 5.8)" "$(sub 'See you all in the next video' 6.1 7.7)"
  if [ ! -f specks4k.mp4 ]; then
    s4k=$(printf '%s,%s,%s,%s' \
      "$(shown 'NEWS 24' 0 6 "fontfile=$cjk" fontsize=96 fontcolor=white box=1 boxcolor=black@0.6 boxborderw=24 'x=w-text_w-90' y=72)" \
      "$(shown 'We have to leave right now' 0.4 2.0 "fontfile=$latin" fontsize=156 fontcolor=white borderw=12 bordercolor=black 'x=(w-text_w)/2' 'y=h-360')" \
      "$(shown 'Then we check the weather' 2.3 3.9 "fontfile=$latin" fontsize=156 fontcolor=white borderw=12 bordercolor=black 'x=(w-text_w)/2' 'y=h-360')" \
      "$(shown 'See you all in the next video' 4.2 5.8 "fontfile=$latin" fontsize=156 fontcolor=white borderw=12 bordercolor=black 'x=(w-text_w)/2' 'y=h-360')")
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$(background specks4k)" -vf "$s4k" -t 6 \
      -c:v libx264 -preset ultrafast -crf 32 -pix_fmt yuv420p specks4k.tmp.mp4
    mv specks4k.tmp.mp4 specks4k.mp4
  fi
  # The same line twice with a blank of 0.4 s, another with a blank of 0.5 s.
  clip repeats10 10 mandelbrot \
    "$(sub 'Yes.' 1.0 2.5)" "$(sub 'Yes.' 2.9 4.4)" \
    "$(sub 'Then let us go.' 5.0 6.5)" "$(sub 'Then let us go.' 7.0 8.5)"
  # Karaoke: each line's words turn from white to yellow one after another.
  if [ ! -f karaoke10.mp4 ]; then
    cat > "$texts/karaoke.ass" <<'ASS'
[Script Info]
ScriptType: v4.00+
PlayResX: 1280
PlayResY: 720

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Sans,52,&H0000FFFF,&H00FFFFFF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,4,0,2,10,10,70,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:03.00,Default,,0,0,0,,{\kf40}Shine {\kf40}a {\kf50}light {\kf50}on {\kf60}me
Dialogue: 0,0:00:03.50,0:00:06.00,Default,,0,0,0,,{\kf50}We {\kf50}sing {\kf40}all {\kf50}night {\kf60}long
Dialogue: 0,0:00:06.50,0:00:09.00,Default,,0,0,0,,{\kf50}Dance {\kf60}until {\kf40}the {\kf80}morning
ASS
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$(background mandelbrot)" -vf "subtitles=$texts/karaoke.ass" -t 10 \
      -c:v libx264 -preset ultrafast -crf 32 -pix_fmt yuv420p karaoke10.tmp.mp4
    mv karaoke10.tmp.mp4 karaoke10.mp4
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

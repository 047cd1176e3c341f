#!/usr/bin/env bash
# Ordinary files from FFmpeg's encoders and containers, each showing the number of its frame as a
# bar code along its top (11 bars, the lowest bit on the left, white for a set bit) over a moving
# test picture at 25 frames per second: what a frame shows names the time it was made for.
#   <codec>.<container>  4 s at 352x288 (H.263 takes only the standard sizes)
#   mpeg4_b.avi          12 s at 640x360, MPEG-4 part 2 with two B-frames: AVI stores no
#                        presentation times, only the order of its frames
#   xvid.avi             Xvid with B-frames packed two to a chunk, as DivX and Xvid write them
#   h264_b.avi           H.264 with B-frames referring to B-frames, in AVI
#   few_frames.webm      VP9 at a variable frame rate, a few frames a second or fewer
#   seconds.ogv          still colour bars with the bar code of the second (not the frame) along the
#                        top: the Theora encoder leaves out the frames that repeat the one before, so
#                        the file keeps the first frame of each second and a key frame now and then
#   slide.ogv            still colour bars with a subtitle now and then (no bar code), kept the same way
#   mpeg4_b_lost_b.avi   mpeg4_b.avi with the data of the B-frame shown at 6 s zeroed
#   mpeg4_b_lost_p.avi   the same with the data of the first P-frame from 6 s on zeroed
# Next to each file, <file>.frames lists the frame times ffprobe gives (best effort, seconds from
# the start of the file), one a line.
set -euo pipefail
out=${1:?fixtures folder}/containers
mkdir -p "$out"
cd "$out"
[ -f done ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# A picture (the moving test picture, or the still one given) with the bar code of the frame
# number, or of the number of whole seconds, drawn over its top 32 rows.
coded() { # coded <size> <seconds> [frames per number] [picture source]
  local w=${1%x*} per=${3:-1} pic=${4:-testsrc2}
  echo "$pic=s=$1:r=25:d=$2[pic];color=c=black:s=${w}x32:r=25:d=$2,format=yuv420p,geq=lum='255*mod(floor(floor(N/$per)/pow(2\,floor(X*11/W)))\,2)':cb=128:cr=128[bars];[pic][bars]overlay=0:0:shortest=1,format=yuv420p"
}
make() { # make <file> <seconds> <size> <encoder options...>
  local name=$1 seconds=$2 size=$3
  shift 3
  ff -f lavfi -i "$(coded "$size" "$seconds")" "$@" "$tmp/$name"
}

make mpeg4_b.avi 12 640x360 -c:v mpeg4 -bf 2 -q:v 4
make xvid.avi 4 352x288 -c:v libxvid -bf 2 -q:v 4
make h264_b.avi 4 352x288 -c:v libx264 -preset ultrafast -bf 3 -x264-params b-pyramid=normal -pix_fmt yuv420p
make mpeg2.mpg 4 352x288 -c:v mpeg2video -bf 2 -q:v 4 -f vob
make mpeg2.ts 4 352x288 -c:v mpeg2video -bf 2 -q:v 4
make vp8.webm 4 352x288 -c:v libvpx -b:v 800k -deadline realtime -cpu-used 8 -auto-alt-ref 1 -lag-in-frames 16
make vp9.webm 4 352x288 -c:v libvpx-vp9 -b:v 800k -deadline realtime -cpu-used 8 -row-mt 1
make hevc.mkv 4 352x288 -c:v libx265 -preset ultrafast -x265-params bframes=3:log-level=error -pix_fmt yuv420p
make mjpeg.avi 4 352x288 -c:v mjpeg -q:v 4 -pix_fmt yuvj420p
make wmv2.asf 4 352x288 -c:v wmv2 -q:v 4
make h264.flv 4 352x288 -c:v libx264 -preset ultrafast -bf 3 -pix_fmt yuv420p
make h263.3gp 4 352x288 -c:v h263 -q:v 4
make theora.ogv 4 352x288 -c:v libtheora -q:v 7
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
if grep -q ' libsvtav1 ' <<<"$encoders"; then
  SVT_LOG=1 make av1.mkv 4 352x288 -c:v libsvtav1 -preset 12 -crf 40 -pix_fmt yuv420p
elif grep -q ' libaom-av1 ' <<<"$encoders"; then
  make av1.mkv 4 352x288 -c:v libaom-av1 -cpu-used 8 -crf 40 -pix_fmt yuv420p
fi

# Frames kept at irregular times, from 40 ms to 1.2 s apart.
ff -f lavfi -i "$(coded 352x288 13)" \
   -vf "select='not(mod(n\,30))+eq(n\,33)+between(n\,100\,103)+eq(n\,250)'" -fps_mode vfr \
   -c:v libvpx-vp9 -b:v 400k -deadline realtime -cpu-used 8 "$tmp/few_frames.webm"
ff -f lavfi -i "$(coded 640x360 13 25 smptehdbars)" -c:v libtheora -q:v 7 "$tmp/seconds.ogv"

cat > "$tmp/slide.ass" <<'EOF'
[Script Info]
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,WenQuanYi Micro Hei,26,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,20,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,The first slide
Dialogue: 0,0:00:05.00,0:00:08.00,Default,,0,0,0,,The second slide
Dialogue: 0,0:00:09.00,0:00:12.00,Default,,0,0,0,,The last slide
EOF
ff -f lavfi -i smptehdbars=s=640x360:r=25 -t 13 -vf "subtitles=$tmp/slide.ass" -c:v libtheora "$tmp/slide.ogv"

# The data of one frame at 6 s zeroed: a B-frame (which carries its time) and a P-frame (which, in
# AVI, carries none).
lose() { # lose <picture type> <file>
  local pos size
  read -r pos size < <(ffprobe -v error -select_streams v:0 \
      -show_entries frame=best_effort_timestamp_time,pkt_pos,pkt_size,pict_type -of compact=p=0 "$tmp/mpeg4_b.avi" \
    | awk -F'|' -v type="$1" '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (v["best_effort_timestamp_time"] != "N/A" && v["best_effort_timestamp_time"] >= 6.0 && v["pict_type"] == type) {
          print v["pkt_pos"], v["pkt_size"]; exit } }')
  cp "$tmp/mpeg4_b.avi" "$tmp/$2"
  dd if=/dev/zero of="$tmp/$2" bs=1 seek="$pos" count="$size" conv=notrunc status=none
}
lose B mpeg4_b_lost_b.avi
lose P mpeg4_b_lost_p.avi

for f in "$tmp"/*.avi "$tmp"/*.mpg "$tmp"/*.ts "$tmp"/*.webm "$tmp"/*.mkv "$tmp"/*.asf "$tmp"/*.flv "$tmp"/*.3gp "$tmp"/*.ogv; do
  start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$f")
  ffprobe -v quiet -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$f" \
    | awk -v s="${start:-0}" 'NF == 0 { next } { if ($1 == "N/A") print "N/A"; else printf "%.6f\n", $1 - (s == "N/A" ? 0 : s) }' > "$f.frames"
  mv "$f" "$f.frames" .
done
touch done

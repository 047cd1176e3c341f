#!/usr/bin/env bash
# Short moving clips in the frame layouts a frame step meets: H.264 with B-frames (closed and open
# GOPs), HEVC with B-frames and open GOPs, H.264 at a variable frame rate, MPEG-4 part 2 with
# B-frames.
set -euo pipefail
out=${1:?fixtures folder}
mkdir -p "$out/sampling"
cd "$out/sampling"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
src=(-f lavfi -i testsrc2=s=320x240:r=25:d=4)

make() {
  local name=$1; shift
  if [ ! -f "$name" ]; then
    ff "$@" "tmp.$name"
    mv "tmp.$name" "$name"
  fi
}
make h264_b.mp4 "${src[@]}" -c:v libx264 -preset veryfast -bf 3 -g 30 -pix_fmt yuv420p
make h264_open.mp4 "${src[@]}" -c:v libx264 -preset veryfast -bf 3 \
  -x264-params keyint=24:min-keyint=24:open-gop=1:scenecut=0 -pix_fmt yuv420p
make hevc.mp4 "${src[@]}" -c:v libx265 -preset fast \
  -x265-params keyint=24:min-keyint=24:bframes=4:open-gop=1:log-level=error -pix_fmt yuv420p
# Frames dropped at irregular places keep their times: gaps of one to three frame periods.
make vfr.mkv "${src[@]}" -vf "select='not(eq(mod(n\,5)\,2)+eq(mod(n\,7)\,3))'" -fps_mode vfr \
  -c:v libx264 -preset veryfast -bf 3 -g 30 -pix_fmt yuv420p
make mpeg4_b.mp4 "${src[@]}" -c:v mpeg4 -bf 2 -g 30 -q:v 5

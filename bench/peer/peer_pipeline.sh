#!/usr/bin/env bash
# The plain pipeline a Linux user would script to read burned-in subtitles: ffmpeg writes the
# subtitle band of every N-th frame as a picture, the tesseract command reads the pictures on all
# cores, and neighbouring frames with the same text become one subtitle block.
#
#   peer_pipeline.sh VIDEO X Y W H INTERVAL LANGUAGE OUT.srt
set -euo pipefail
[ $# -eq 8 ] || { echo "usage: $0 VIDEO X Y W H INTERVAL LANGUAGE OUT.srt" >&2; exit 2; }
video=$1 x=$2 y=$3 w=$4 h=$5 step=$6 lang=$7 out=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$video")
# Frames 0, N, 2N, ... of the file, the band cut out, one picture each.
ffmpeg -nostdin -loglevel error -i "$video" -vf "select='not(mod(n\,$step))',crop=$w:$h:$x:$y" \
  -fps_mode passthrough "$work/%06d.png"
# One tesseract per picture, as many at once as there are cores, each on one thread.
find "$work" -name '*.png' -print0 | OMP_THREAD_LIMIT=1 xargs -0 -P "$(nproc)" -I{} \
  sh -c 'tesseract "$1" "${1%.png}" -l "$2" --psm 6 quiet' sh {} "$lang"

# Picture k (from 1) shows frame (k - 1) * N. Equal neighbours join; an empty picture ends a block.
for f in "$work"/*.txt; do
  tr '\f\n' '  ' <"$f" | tr -s ' ' | sed 's/^ //; s/ $//'
  echo
done | awk -v rate="$rate" -v step="$step" '
  function stamp(s,   ms) { ms = int(s * 1000 + 0.5)
    return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000) }
  function close_block(end) { if (text != "") printf "%d\n%s --> %s\n%s\n\n", ++count, stamp(start), stamp(end), text }
  BEGIN { split(rate, r, "/"); fps = r[1] / (r[2] ? r[2] : 1); text = "" }
  { t = (NR - 1) * step / fps
    if ($0 != text) { close_block(t); text = $0; start = t } }
  END { close_block(NR * step / fps) }' >"$out"

#!/usr/bin/env bash
# Pictures with known text for the OCR engines: one Chinese and one English subtitle line on a
# 1280x720 frame, and a 1280x160 band cut from it.
set -euo pipefail
out="$1/ocr"
mkdir -p "$out"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$out/zh.txt" ] || printf '今天天气很好' > "$out/zh.txt"
[ -f "$out/en.txt" ] || printf 'Hello subtitle world' > "$out/en.txt"
if [ ! -f "$out/two_lines.png" ]; then
  ffmpeg -loglevel error -y -f lavfi -i color=c=0x203040:s=1280x720 -frames:v 1 \
    -vf "drawtext=fontfile=$font:textfile=$out/zh.txt:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=540,drawtext=fontfile=$font:textfile=$out/en.txt:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=620" \
    "$out/two_lines.png"
fi
if [ ! -f "$out/band.png" ]; then
  ffmpeg -loglevel error -y -i "$out/two_lines.png" -vf "crop=1280:160:0:530" -frames:v 1 "$out/band.png"
fi
# Traditional Chinese and Japanese lines (the second built-in model's languages), one picture per pair.
tcja=("我們明天一起去圖書館|今日はとても暑いですね" "這部電影的結局讓人難忘|駅までバスで行きます")
for i in 0 1; do
  [ -f "$out/tc_ja_$i.png" ] && continue
  IFS='|' read -r tc ja <<<"${tcja[$i]}"
  printf '%s' "$tc" > "$out/tc_$i.txt"
  printf '%s' "$ja" > "$out/ja_$i.txt"
  ffmpeg -loglevel error -y -f lavfi -i color=c=0x203040:s=1280x720 -frames:v 1 \
    -vf "drawtext=fontfile=$font:textfile=$out/tc_$i.txt:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=540,drawtext=fontfile=$font:textfile=$out/ja_$i.txt:fontsize=48:fontcolor=white:borderw=2:bordercolor=black:x=(w-text_w)/2:y=620" \
    "$out/tc_ja_$i.png"
done

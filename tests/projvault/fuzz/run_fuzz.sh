#!/usr/bin/env bash
# Builds the fuzzing target with clang (build) or runs it for a bounded time (run).
# usage: run_fuzz.sh build FUZZ_BUILD_DIR
#        run_fuzz.sh run FUZZ_BUILD_DIR SEED_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 build=$2

if [ "$mode" = build ]; then
  for tool in clang++-14 clang-14; do
    command -v $tool >/dev/null || { echo "$tool is missing: run scripts/setup"; exit 1; }
  done
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=None "${launcher[@]}"
  fi
  cmake --build "$build" -j "${LQX_JOBS:-2}"
  exit 0
fi

seeds=$3 seconds=${4:-60}
# A working corpus of its own, seeded with the small fixture archives; libFuzzer adds what it
# finds there. The memory and per-input limits make a runaway input a failure, not a stall.
corpus=$build/corpus artifacts=$build/artifacts
rm -rf "$corpus" && mkdir -p "$corpus" "$artifacts"
find "$seeds" -maxdepth 1 -name '*.lqxocr' -size -64k -exec cp {} "$corpus/" \;
cp "$here"/crashes/* "$corpus/" 2>/dev/null || true
set +e
"$build/fuzz_archive" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$artifacts/"
rc=$?
set -e
if [ $rc -ne 0 ]; then
  echo "FUZZING FOUND A FAILURE: the input is in $artifacts/; reproduce it with"
  echo "  $build/fuzz_archive <input>   and keep it in tests/projvault/fuzz/crashes/ once mended."
fi
exit $rc

#!/usr/bin/env bash
# A frame of a scene in the window on Mesa's software renderer (llvmpipe), on two cores: the
# game's logic, the world and the interface, measured by the program itself over SECONDS of
# frames (average, worst, median and 99th percentile).
#   bench/frontend_frame.sh [SCENE] [SECONDS] [WIDTHxHEIGHT]     (defaults: GamePlay, 10, 1280x720)
# The screenshot's read-back is not in the figure (there is none). SILKFANG picks the program, so
# two builds can be run in turn: SILKFANG=other/build/silkfang bench/frontend_frame.sh
# QUEST=N plays that story quest (past the first-run tutorial); INPUT=FILE plays an input script,
# so a fight can be measured: QUEST=12 INPUT=docs/fight.txt bench/frontend_frame.sh GamePlay 4
set -euo pipefail
cd "$(dirname "$0")/.."
scene=${1:-GamePlay}
seconds=${2:-10}
size=${3:-1280x720}
bin=${SILKFANG:-build/silkfang}
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
extra=()
if [[ -n "${QUEST:-}" ]]; then
  "$bin" save set Tutorial 1 --save-dir "$save" >/dev/null
  "$bin" save set currentQuest "$QUEST" --save-dir "$save" >/dev/null
fi
[[ -n "${INPUT:-}" ]] && extra+=(--input "$INPUT" --seed 7)
LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen taskset -c 0,1 \
  "$bin" --headless --render --window "$size" --scene "$scene" --seconds "$seconds" --save-dir "$save" "${extra[@]}" 2>/dev/null

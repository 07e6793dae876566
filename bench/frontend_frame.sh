#!/usr/bin/env bash
# A frame of a scene at 1280x720 on Mesa's software renderer (llvmpipe), on two cores: the game's
# logic, the world and the interface, measured by the program itself over SECONDS of frames.
#   bench/frontend_frame.sh [SCENE] [SECONDS]     (defaults: GamePlay, 10)
# The screenshot's read-back is not in the figure (there is none).
set -euo pipefail
cd "$(dirname "$0")/.."
scene=${1:-GamePlay}
seconds=${2:-10}
bin=${SILKFANG:-build/silkfang}
save=$(mktemp -d)
trap 'rm -rf "$save"' EXIT
LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen taskset -c 0,1 \
  "$bin" --headless --render --window 1280x720 --scene "$scene" --seconds "$seconds" --save-dir "$save" 2>/dev/null

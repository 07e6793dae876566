#!/usr/bin/env bash
# The whole story played headless by the autoplayer, from a fresh save past the first-run
# tutorial, RUNS times with seeds 1..RUNS; prints each run's verdict and its game seconds a second.
#   bench/story_autoplay.sh [RUNS]     (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
bin=${SILKFANG:-build/silkfang}
status=0
for seed in $(seq 1 "$runs"); do
  save=$(mktemp -d)
  "$bin" save set Tutorial 1 --save-dir "$save" >/dev/null
  if ! "$bin" --headless --autoplay --seed "$seed" --save-dir "$save" | grep '^Autoplay:'; then status=1; fi
  echo "  seed $seed: coins $("$bin" save coins --save-dir "$save" | awk '{print $2}'), currentQuest $("$bin" save get currentQuest --save-dir "$save" 2>/dev/null || echo 0), gameEnd $("$bin" save get gameEnd --save-dir "$save")"
  rm -rf "$save"
done
exit $status

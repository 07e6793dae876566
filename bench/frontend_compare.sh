#!/usr/bin/env bash
# Two builds' drawn frames side by side, in one sitting: ROUNDS runs of each, taking turns to go
# first, and the median and range of each build's frame median and 99th percentile.
#   bench/frontend_compare.sh OLD_PROGRAM NEW_PROGRAM [ROUNDS] [SECONDS] [WIDTHxHEIGHT]
# QUEST and INPUT pass through to frontend_frame.sh, so a fight compares with
#   QUEST=12 INPUT=docs/fight.txt bench/frontend_compare.sh /tmp/old/build/silkfang build/silkfang 7
set -euo pipefail
cd "$(dirname "$0")/.."
old=$1 new=$2 rounds=${3:-7} seconds=${4:-4} size=${5:-1280x720}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= rounds; ++i)); do
  order=(old new)
  ((i % 2)) || order=(new old)
  for side in "${order[@]}"; do
    bin=$old
    [[ $side == new ]] && bin=$new
    line=$(SILKFANG=$bin bench/frontend_frame.sh GamePlay "$seconds" "$size" | grep -m1 'percentile' || true)
    echo "$side $line" >> "$out"
  done
done
python3 - "$out" <<'PY'
import re, statistics, sys
runs = {'old': [], 'new': []}
for line in open(sys.argv[1]):
    m = re.match(r'(old|new) .*median ([\d.]+) ms, 99th percentile ([\d.]+) ms', line)
    if m:
        runs[m.group(1)].append((float(m.group(2)), float(m.group(3))))
for side, got in runs.items():
    if not got:
        print(f'{side}: no frame figures (an older build prints only the average and the worst frame)')
        continue
    def show(i):
        v = [g[i] for g in got]
        return f'{statistics.median(v):.1f} ms ({min(v):.1f}-{max(v):.1f})'
    print(f'{side}: median {show(0)}, 99th percentile {show(1)}, {len(got)} runs')
PY

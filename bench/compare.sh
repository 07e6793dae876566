#!/usr/bin/env bash
# Two builds' benchmarks side by side, in one sitting: each build runs ROUNDS times, the two taking
# turns to go first, pinned to CORES, and the medians and ranges are printed per benchmark.
#   bench/compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS] [FILTER]   (defaults: 5, Crowd)
#   CORES=13,14 (default) picks the cores; use ones the rest of the machine leaves alone.
set -euo pipefail
old=$1 new=$2 rounds=${3:-5} filter=${4:-Crowd} cores=${CORES:-13,14}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 1; i <= rounds; ++i)); do
  order=(old new)
  ((i % 2)) || order=(new old)
  for side in "${order[@]}"; do
    dir=$old
    [[ $side == new ]] && dir=$new
    taskset -c "$cores" "$dir/silkfang_bench" --benchmark_filter="$filter" \
      --benchmark_out="$out/$side-$i.json" --benchmark_out_format=json > /dev/null 2>&1
  done
done
python3 - "$out" <<'PY'
import collections, glob, json, os, statistics, sys
runs = collections.defaultdict(lambda: collections.defaultdict(list))
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.json'))):
    side = os.path.basename(path).split('-')[0]
    for b in json.load(open(path))['benchmarks']:
        if b.get('aggregate_name', 'median') != 'median':  # repeated cases: their median only
            continue
        name = b['name'].split('/iterations:')[0]
        scale = {'ns': 1e-3, 'us': 1.0, 'ms': 1e3}[b['time_unit']]
        runs[name][(side, 'us')].append(b['real_time'] * scale)
        for counter in ('us_per_trigger', 'us_per_creature', 'ns_per_component', 'stays_per_step', 'enters_per_step'):
            if counter in b:
                # The dispatch counter is an inverted rate: seconds a component in the JSON.
                runs[name][(side, counter)].append(b[counter] * (1e9 if counter == 'ns_per_component' else 1))
for name, series in runs.items():
    print(name)
    for (side, what), xs in sorted(series.items(), key=lambda kv: (kv[0][1], kv[0][0] != 'old')):
        print(f'  {side:3s} {what:16s} median {statistics.median(xs):10.3f}  range {min(xs):.3f} to {max(xs):.3f}  ({len(xs)} runs)')
PY

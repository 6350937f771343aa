#!/bin/bash
# Whole-process timing of the fixed scenes, an older quorvane-render against this build's, run
# alternately so that both see the same machine: old, new on 1 thread, new on 2 threads, per
# scene, ROUNDS times. Prints the median wall and CPU (user + system) seconds and the peak
# resident memory of each. Needs GNU time (/usr/bin/time, Debian package "time") and python3.
#
#   bench/side_by_side.sh OLD_BINARY [ROUNDS]
set -euo pipefail
old=${1:?usage: bench/side_by_side.sh OLD_BINARY [ROUNDS]}
rounds=${2:-5}
new="$(cd "$(dirname "$0")/.." && pwd)/build/tools/quorvane-render/quorvane-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw="$work/times.txt"
for _ in $(seq "$rounds"); do
  for scene in spheres torus spheres10k; do
    # The old build's list walk takes minutes over 10,000 spheres; that scene is timed new only.
    if [ "$scene" != spheres10k ]; then
      /usr/bin/time -f "$scene old %e %U %S %M" -a -o "$raw" "$old" --bench-scene "$scene" -o "$work/old.bmp" > /dev/null
    fi
    /usr/bin/time -f "$scene new-1 %e %U %S %M" -a -o "$raw" "$new" --bench-scene "$scene" --threads 1 -o "$work/new.bmp" --quiet
    /usr/bin/time -f "$scene new-2 %e %U %S %M" -a -o "$raw" "$new" --bench-scene "$scene" --threads 2 -o "$work/new.bmp" --quiet
  done
done
python3 - "$raw" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) == 6:
        runs[(p[0], p[1])].append((float(p[2]), float(p[3]) + float(p[4]), int(p[5])))
for (scene, build), v in sorted(runs.items()):
    print(f"{scene:11s} {build:6s} wall {statistics.median(x[0] for x in v):6.2f} s"
          f"  cpu {statistics.median(x[1] for x in v):6.2f} s  peak {max(x[2] for x in v) / 1024:6.1f} MB  ({len(v)} runs)")
PY

#!/bin/bash
# Whole-process timing of the fixed scenes, an older quorvane-render against this build's, run
# alternately so that both see the same machine: old, new on 1 thread, new on 2 threads, per
# scene, ROUNDS times. Prints the median wall and CPU (user + system) seconds and the peak
# resident memory of each. Needs python3 and GNU time (/usr/bin/time, Debian package "time").
#
#   bench/side_by_side.sh OLD_BINARY [ROUNDS]
#
# Each run is started and reaped directly (posix_spawn, wait4) with the clock read around
# exactly that: the new build's runs last about a tenth of a second, where a timing wrapper's
# own start-up (a shell, GNU time) would add tens of milliseconds to every figure.
set -euo pipefail
old=$(realpath "${1:?usage: bench/side_by_side.sh OLD_BINARY [ROUNDS]}")
rounds=${2:-5}
new="$(cd "$(dirname "$0")/.." && pwd)/build/tools/quorvane-render/quorvane-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$old" "$new" "$rounds" "$work" <<'PY'
import collections, os, statistics, subprocess, sys, time

old, new, rounds, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
runs = collections.defaultdict(list)


def run(label, args):
    quiet = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, quiet, 1), (os.POSIX_SPAWN_DUP2, quiet, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(args[0], args, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(quiet)
    if status != 0:
        sys.exit(f"{' '.join(args)} failed (status {status})")
    runs[label].append((wall, usage.ru_utime + usage.ru_stime))


# A child's peak memory as the kernel counts it starts from its parent's when it replaces a copy
# of it: GNU time, a small parent, measures it in one run of its own.
def peak(args):
    out = f"{work}/peak.txt"
    with open(os.devnull, "w") as quiet:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + args, stdout=quiet, stderr=quiet, check=True)
    return int(open(out).read().split()[-1])


commands = {}
for round_ in range(rounds):
    for scene in ("spheres", "torus", "spheres10k"):
        # The old build's list walk takes minutes over 10,000 spheres; that scene is timed new only.
        if scene != "spheres10k":
            commands[(scene, "old")] = [old, "--bench-scene", scene, "-o", f"{work}/old.bmp"]
        for threads in (1, 2):
            commands[(scene, f"new-{threads}")] = [new, "--bench-scene", scene, "--threads", str(threads),
                                                   "-o", f"{work}/new.bmp", "--quiet"]
        # The order turns from round to round. On this virtual machine memory that has lain
        # free for a second or so goes back to the host, and the next process to take it waits
        # for the host to supply it again (40 to 70 ms more for the torus): the run after the
        # old build's long one pays that, the run that follows it at once does not. Turning
        # the order, no build always takes the same place.
        labels = [label for label in commands if label[0] == scene]
        turn = round_ % len(labels)
        for label in labels[turn:] + labels[:turn]:
            run(label, commands[label])

for (scene, build), v in sorted(runs.items()):
    print(f"{scene:11s} {build:6s} wall {statistics.median(x[0] for x in v):6.3f} s"
          f"  cpu {statistics.median(x[1] for x in v):6.3f} s  peak {peak(commands[(scene, build)]) / 1024:6.1f} MB"
          f"  ({len(v)} runs)")
PY

#!/bin/bash
# Whole-process timing of the fixed scenes, an older quorvane-render against this build's: old,
# new on 1 thread and new on 2 threads, per scene, ROUNDS times, each timed in two states of
# the machine. Prints the median wall and CPU (user + system) seconds of each state and the
# peak resident memory. Beside them, in the same rounds: the torus at 8 x 6 pixels (start, end
# and mesh build without the rows) and build/bench/core_probe (what two threads gain on this
# machine at that moment, for work that splits perfectly). Needs python3 and GNU time
# (/usr/bin/time, Debian package "time").
#
#   bench/side_by_side.sh OLD_BINARY [ROUNDS] [PAUSE_SECONDS]
#
# On this virtual machine memory that has lain free for a second or so goes back to the host,
# and the next process to take it waits for the host to supply it again: a render can take
# half as long again after a pause (or after the old build's long run) as right after a run
# like itself. A run's time therefore depends on the run before it, and every run here has the
# same kind before it:
#   warm:   the same command once, untimed, right before (memory the host still backs);
#   paused: PAUSE_SECONDS (default 3) of nothing before (as a render after a while idle).
# Each run is started and reaped directly (posix_spawn, wait4) with the clock read around
# exactly that: the new build's runs last about a tenth of a second, where a timing wrapper's
# own start-up (a shell, GNU time) would add tens of milliseconds to every figure.
set -euo pipefail
old=$(realpath "${1:?usage: bench/side_by_side.sh OLD_BINARY [ROUNDS] [PAUSE_SECONDS]}")
rounds=${2:-5}
pause=${3:-3}
root="$(cd "$(dirname "$0")/.." && pwd)"
new="$root/build/tools/quorvane-render/quorvane-render"
probe="$root/build/bench/core_probe"
for program in "$new" "$probe"; do
    [ -x "$program" ] || { echo "$program is missing: build the project first (cmake --build build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$old" "$new" "$probe" "$rounds" "$pause" "$work" <<'PY'
import collections, os, statistics, subprocess, sys, time

old, new, probe, rounds, pause, work = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
runs = collections.defaultdict(list)


def run(args):
    quiet = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, quiet, 1), (os.POSIX_SPAWN_DUP2, quiet, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(args[0], args, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(quiet)
    if status != 0:
        sys.exit(f"{' '.join(args)} failed (status {status})")
    return wall, usage.ru_utime + usage.ru_stime


# A child's peak memory as the kernel counts it starts from its parent's when it replaces a copy
# of it: GNU time, a small parent, measures it in one run of its own.
def peak(args):
    out = f"{work}/peak.txt"
    with open(os.devnull, "w") as quiet:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + args, stdout=quiet, stderr=quiet, check=True)
    return int(open(out).read().split()[-1])


commands = {}
for scene in ("spheres", "torus", "spheres10k"):
    # The old build's list walk takes minutes over 10,000 spheres; that scene is timed new only.
    if scene != "spheres10k":
        commands[(scene, "old")] = [old, "--bench-scene", scene, "-o", f"{work}/old.bmp"]
    for threads in (1, 2):
        commands[(scene, f"new-{threads}")] = [new, "--bench-scene", scene, "--threads", str(threads),
                                               "-o", f"{work}/new.bmp", "--quiet"]
# What no render of these can go below: the torus at 8 x 6 pixels is the process's start and end
# and the mesh's build; the probe is arithmetic that splits perfectly, so its ratio is what the
# machine gives two threads in these very rounds.
for threads in (1, 2):
    commands[("torus-8x6", f"new-{threads}")] = [new, "--bench-scene", "torus", "--threads", str(threads),
                                                 "-w", "8", "-h", "6", "-o", f"{work}/new.bmp", "--quiet"]
    commands[("probe", f"new-{threads}")] = [probe, "--threads", str(threads)]
scenes = ("spheres", "torus", "spheres10k", "torus-8x6", "probe")

for round_ in range(rounds):
    for scene in scenes:
        labels = [label for label in commands if label[0] == scene]
        turn = round_ % len(labels)
        for label in labels[turn:] + labels[:turn]:
            run(commands[label])
            runs[label + ("warm",)].append(run(commands[label]))
            time.sleep(pause)
            runs[label + ("paused",)].append(run(commands[label]))

print(f"{'':11s} {'':6s} {'warm: wall':>12s} {'cpu':>7s} {'paused: wall':>14s} {'cpu':>7s} {'peak':>9s}")
medians = {}
for scene, build in commands:
    line = f"{scene:11s} {build:6s}"
    for state in ("warm", "paused"):
        v = runs[(scene, build, state)]
        wall = statistics.median(x[0] for x in v)
        medians[(scene, build, state)] = wall
        line += f" {wall:10.3f} s {statistics.median(x[1] for x in v):5.3f} s"
    print(line + f" {peak(commands[(scene, build)]) / 1024:6.1f} MB  ({len(v)} runs each)")
for state in ("warm", "paused"):
    m = {key[:2]: value for key, value in medians.items() if key[2] == state}
    parts = []
    for scene in ("spheres", "torus"):
        parts.append(f"{scene} {m[(scene, 'old')] / m[(scene, 'new-1')]:.1f}× old, "
                     f"{m[(scene, 'new-1')] / m[(scene, 'new-2')]:.2f}× on 2 threads")
    parts.append(f"spheres10k {m[('spheres10k', 'new-1')] / m[('spheres', 'new-1')]:.1f}× spheres, "
                 f"{m[('spheres10k', 'new-1')] / m[('spheres10k', 'new-2')]:.2f}× on 2 threads")
    print(f"{state}: " + "; ".join(parts))
    # The torus with its start, end and build taken away: the part that the render's rows are.
    rows1 = m[("torus", "new-1")] - m[("torus-8x6", "new-1")]
    rows2 = m[("torus", "new-2")] - m[("torus-8x6", "new-2")]
    print(f"{'':8s}torus without start, end and build {rows1:.3f} / {rows2:.3f} s ({rows1 / rows2:.2f}×); "
          f"start, end and build {m[('torus-8x6', 'new-1')]:.3f} / {m[('torus-8x6', 'new-2')]:.3f} s; "
          f"the machine's own (probe) {m[('probe', 'new-1')] / m[('probe', 'new-2')]:.2f}× on 2 threads")
PY

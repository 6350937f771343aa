#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for the farm tests and for trying quorvane-farm out.
#
#   scripts/local-slurm.sh start DIR   starts munged, slurmctld and slurmd with everything (key,
#                                      configuration, state, spool, logs, socket, PID files) in DIR
#                                      and waits until the node is idle; prints the SLURM_CONF line
#   scripts/local-slurm.sh stop DIR    stops the daemons that a start in DIR started, by their PIDs
#   scripts/local-slurm.sh check DIR   exits 0 when that cluster answers
#
# Nothing goes to /etc or /run and no system service is touched: the daemons run in their
# foreground modes in a session of their own, so this works without systemd and as many times
# over as wanted (a second start in the same DIR finds the cluster running and leaves it be).
# Clients find the cluster through SLURM_CONF=DIR/slurm.conf, which also names the munge socket.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|check DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
mkdir -p -- "$2"
dir=$(cd -- "$2" && pwd)
conf=$dir/slurm.conf
export SLURM_CONF=$conf

# The PID a daemon wrote, if that process is still the daemon we started.
running_pid() {
  local file=$1 program=$2 pid
  [ -s "$file" ] || return 1
  pid=$(tr -dc '0-9' < "$file")
  [ -n "$pid" ] || return 1
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q -- "$program" || return 1
  echo "$pid"
}

cluster_answers() {
  [ -f "$conf" ] || return 1
  local state
  state=$(timeout 10 sinfo -h -N -n localhost -o %T 2>/dev/null) || return 1
  case "$state" in idle|mixed|allocated|completing) return 0 ;; esac
  return 1
}

port_free() {
  ! ss -Hltn "sport = :$1" 2>/dev/null | grep -q .
}

# Two free ports in a row from the usual ones upwards.
pick_ports() {
  local port=6817
  while ! port_free "$port" || ! port_free $((port + 1)); do
    port=$((port + 2))
    [ "$port" -lt 7000 ] || { echo "no free ports for Slurm between 6817 and 7000" >&2; return 1; }
  done
  echo "$port"
}

write_configuration() {
  local port=$1 cpus
  cpus=$(nproc)
  cat > "$conf" <<EOF
# A one-node cluster for this machine, written by scripts/local-slurm.sh.
ClusterName=quorvane
SlurmctldHost=localhost
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/run/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/slurmd-%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/log/jobcomp.log
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
DependencyParameters=kill_invalid_depend
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
InactiveLimit=0
KillWait=5
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=60
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
}

start() {
  if running_pid "$dir/slurmctld.pid" slurmctld > /dev/null && running_pid "$dir/slurmd.pid" slurmd > /dev/null &&
    running_pid "$dir/munged.pid" munged > /dev/null && cluster_answers; then
    echo "SLURM_CONF=$conf"
    return 0
  fi
  # Whatever is left of an earlier start in this folder goes first.
  stop > /dev/null
  for program in munged slurmctld slurmd sinfo; do
    command -v "$program" > /dev/null || PATH=$PATH:/usr/sbin:/sbin
    command -v "$program" > /dev/null || { echo "$program is not installed" >&2; return 1; }
  done
  mkdir -p "$dir/munge/run" "$dir/munge/key" "$dir/munge/lib" "$dir/state" "$dir/spool" "$dir/log"
  # munged insists on these modes: the socket's folder readable by all, the key's by root only.
  chmod 0755 "$dir" "$dir/munge" "$dir/munge/run"
  chmod 0700 "$dir/munge/key" "$dir/munge/lib"
  if [ ! -s "$dir/munge/key/munge.key" ]; then
    (umask 0277 && head -c 1024 /dev/urandom > "$dir/munge/key/munge.key")
  fi
  local port
  port=$(pick_ports)
  write_configuration "$port"

  setsid munged -F --force --key-file="$dir/munge/key/munge.key" --socket="$dir/munge/run/munge.socket" \
    --pid-file="$dir/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/lib/munged.seed" \
    < /dev/null >> "$dir/log/munged.out" 2>&1 &
  wait_for_file "$dir/munge/run/munge.socket" munged || return 1
  setsid slurmctld -D -i -f "$conf" < /dev/null >> "$dir/log/slurmctld.out" 2>&1 &
  setsid slurmd -D -N localhost -f "$conf" < /dev/null >> "$dir/log/slurmd.out" 2>&1 &
  local waited=0
  until cluster_answers; do
    sleep 0.2
    waited=$((waited + 1))
    if [ "$waited" -ge 150 ]; then
      echo "the local Slurm cluster did not come up; its logs are in $dir/log" >&2
      tail -n 20 "$dir/log/"*.log >&2 || true
      stop > /dev/null
      return 1
    fi
  done
  echo "SLURM_CONF=$conf"
}

wait_for_file() {
  local file=$1 what=$2 waited=0
  until [ -e "$file" ]; do
    sleep 0.1
    waited=$((waited + 1))
    if [ "$waited" -ge 100 ]; then
      echo "$what did not start; see $dir/log" >&2
      cat "$dir/log/$what.out" >&2 2> /dev/null || true
      return 1
    fi
  done
}

# Jobs still on the cluster are cancelled first, so that no task outlives its daemons.
cancel_jobs() {
  running_pid "$dir/slurmctld.pid" slurmctld > /dev/null || return 0
  running_pid "$dir/slurmd.pid" slurmd > /dev/null || return 0
  [ -n "$(timeout 10 squeue -h -o %i 2> /dev/null)" ] || return 0
  timeout 10 scancel --full --user="$(id -un)" 2> /dev/null || true
  local waited=0
  while [ -n "$(timeout 10 squeue -h -t running,completing -o %i 2> /dev/null)" ] && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

stop() {
  local pids=() pid entry
  cancel_jobs
  for entry in slurmd slurmctld munged; do
    pid=$(running_pid "$dir/$entry.pid" "$entry") && pids+=("$pid")
  done
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2> /dev/null || true
    local waited=0
    while [ "$waited" -lt 150 ]; do
      local alive=0
      for pid in "${pids[@]}"; do kill -0 "$pid" 2> /dev/null && alive=1; done
      [ "$alive" -eq 1 ] || break
      sleep 0.1
      waited=$((waited + 1))
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2> /dev/null || true; done
  fi
  rm -f "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munged.pid"
  echo "stopped the local Slurm cluster in $dir"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  check) cluster_answers ;;
  *) usage ;;
esac

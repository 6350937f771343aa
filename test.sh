#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test.
# QUORVANE_SANITIZE=1 ./test.sh builds and tests with address + undefined-behaviour sanitizers.
# QUORVANE_SANITIZE=thread ./test.sh builds the tracer's tests with the thread sanitizer (in
# build-tsan) and runs them: the render, pause and stop tests drive the render from two threads.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install-deps.sh

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
targets=()
ctest_args=()
case "${QUORVANE_SANITIZE:-0}" in
  1|ON|on|address)
    build_dir=build-asan
    cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_BENCH=OFF)
    ;;
  thread)
    build_dir=build-tsan
    cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=thread -DQUORVANE_BUILD_BENCH=OFF)
    targets=(--target tracer_tests)
    ctest_args=(-L tracer)
    ;;
esac

cmake -S . -B "$build_dir" "${cmake_args[@]}" > /dev/null
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
cd "$build_dir"
# GUI tests need a display: everything runs under one virtual X server with Mesa's software GL.
# Huge requests must come back as null so that the out-of-memory report can be tested.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/../tests/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:allocator_may_return_null=1}
# The farm's tests submit to a one-node Slurm cluster that lives only for this run: its daemons
# are started here in a scratch folder and stopped (by their PIDs) however the run ends. Test
# jobs never go to a cluster named in the caller's environment.
unset SLURM_CONF
if [ "${QUORVANE_SANITIZE:-0}" != thread ] && quorvane_install_cluster_packages && command -v sbatch > /dev/null; then
  slurm_dir=$(mktemp -d /tmp/quorvane-slurm-XXXXXX)
  stop_cluster() {
    ../scripts/local-slurm.sh stop "$slurm_dir" > /dev/null || true
    rm -rf "$slurm_dir"
  }
  trap stop_cluster EXIT
  if ../scripts/local-slurm.sh start "$slurm_dir" > /dev/null; then
    export SLURM_CONF=$slurm_dir/slurm.conf
  else
    echo "The local Slurm cluster did not start; the cluster tests will report it" >&2
  fi
fi
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j "$(nproc)" "${ctest_args[@]}"

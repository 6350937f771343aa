#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc)"
if [ -x build/src/app/quorvane ]; then
  exec build/src/app/quorvane "$@"
fi
# Until the modeller window is built, the program is the headless renderer.
if [ $# -eq 0 ]; then set -- --demo -o demo.bmp; fi
exec build/tools/quorvane-render/quorvane-render "$@"

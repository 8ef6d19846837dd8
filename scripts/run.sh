#!/usr/bin/env bash
# Installs what is missing, builds the Release build and starts velquin with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

build=build/app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCHMARKS=OFF -DVELQUIN_UI_HOOKS=OFF
cmake --build "$build" --parallel "$(nproc)" --target velquin
exec "$build/VelquinApp/velquin" "$@"

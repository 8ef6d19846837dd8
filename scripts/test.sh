#!/usr/bin/env bash
# Installs what is missing, builds the Debug build with sanitizers (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

# The sources keep one layout, .clang-format's.
find HerdrClient Platform ScreenSaveKit ScreenSaverProgram VelquinApp VelquinPiExtension tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
# The folders include only folders below them.
python3 scripts/include-graph.py > /dev/null

build=build/test
# Line tables (-g1) are all the sanitizers' stack traces need; full debug information made the
# objects a quarter bigger and slower to compile.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELQUIN_SANITIZE=ON -DVELQUIN_WERROR=ON -DVELQUIN_BUILD_BENCHMARKS=ON -DVELQUIN_UI_HOOKS=ON
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Many tests spend their time waiting on child processes, sockets and displays: two per core keep
# the cores busy.
ctest --test-dir "$build" --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 480

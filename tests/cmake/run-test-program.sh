#!/usr/bin/env bash
# Runs one test program: run-test-program.sh PROGRAM ARGUMENT...
#
# Now and then LeakSanitizer's own tracer crashes while it stops the process for the leak check at
# exit, after every test has passed ("Tracer caught signal 11"): a fault of the sanitizer runtime,
# which then checks nothing. Such a run is started once more, so the leak check still happens. A
# run with a failed test is never repeated.
set -uo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if ((status != 0)) &&
  grep -q '^Tracer caught signal' "$log" &&
  grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
  grep -q '^\[  PASSED  \]' "$log" &&
  ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "LeakSanitizer's tracer crashed after every test had passed; running the program once more."
  "$@"
  status=$?
fi
exit "$status"

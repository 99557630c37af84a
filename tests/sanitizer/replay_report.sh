#!/usr/bin/env bash
# Stands in for a test program under cmake/tsan-test.sh: writes the
# sanitizer report given (a file) where the sanitizer writes its reports,
# as a program that raced would, and exits 0. A second file, when given,
# holds the names its threads gave themselves ("<pid> <tid> <name>" lines),
# written where such a program writes them.
set -eu
log_path=${TSAN_OPTIONS#*log_path=}
log_path=${log_path%%:*}
cp "$1" "$log_path.1"
if [ $# -ge 2 ]; then
  cp -R "$2" "$DDU_TSAN_THREAD_NAMES"
fi

#!/usr/bin/env bash
# Runs a program planted with a fault the sanitizers report, and passes only
# when the run failed (non-zero status) and printed `text`, the report:
#   cmake/expect-sanitizer-failure.sh <text> <program> [args...]
# It shows that such a report fails a test instead of only showing in its
# log.
set -u
text="$1"; shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -eq 0 ]; then
  echo "expect-sanitizer-failure: the run passed (status 0) despite the planted fault" >&2
  exit 1
fi
if ! grep -qF -- "$text" <<<"$output"; then
  echo "expect-sanitizer-failure: status $status, but no \"$text\" in the output" >&2
  exit 1
fi
echo "expect-sanitizer-failure: status $status with \"$text\": the planted fault failed its run"

#!/bin/sh
# The man page renders without a warning. Skipped (status 77) without groff.
#   manlint.sh PAGE
if ! command -v groff >/dev/null 2>&1; then
  echo "SKIPPED: groff is not installed (apt-get install groff); the man page was not checked"
  exit 77
fi
out=$(groff -man -ww -z "$1" 2>&1)
[ -z "$out" ] && { echo "ok: $1 renders without warnings"; exit 0; }
echo "$out"
exit 1

#!/bin/sh
# The layer check passes on the tree and names an upward include added to
# a source file or to a header.
tools="$1/tools/layers"
src="$1/src"
"$tools" "$src" >/dev/null || { echo "the tree has upward includes:"; "$tools" "$src"; exit 1; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
for case in "text/line.cpp command/loop.h" "display/window.h edit/motion.h" "search/search.cpp macro/exec.h"; do
  set -- $case
  rm -rf "$tmp/src" && cp -r "$src" "$tmp/src"
  printf '#include "%s"\n' "$2" >> "$tmp/src/$1"
  out=$("$tools" "$tmp/src") && { echo "not caught: $1 including $2"; exit 1; }
  echo "$out" | grep -q "^$1 (layer [0-9]) includes \"$2\"" || { echo "not named: $1 including $2"; echo "$out"; exit 1; }
done
echo "layer check passes on the tree and catches upward includes"

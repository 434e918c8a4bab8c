#!/bin/sh
# The build configuration as a newcomer meets it: the editor alone
# configures without any test or benchmark package, and the install prefix
# reaches no compile flag, so installing elsewhere rebuilds nothing.
#   configure.sh SOURCE-DIR [CMAKE]
src=$1
cmake=${2:-cmake}
tmp=$(mktemp -d /tmp/quelt-conf-XXXXXX) || exit 1
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
conf() { # build-dir log options...
  dir=$1 log=$2
  shift 2
  "$cmake" -G "Unix Makefiles" -S "$src" -B "$dir" "$@" >"$log" 2>&1
}

# Forbidding the test packages makes any lookup of them fail; with tests
# on that is what happens, which shows the check can fail.
forbid="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DPKG_CONFIG_EXECUTABLE=/nonexistent"
conf "$tmp/on" "$tmp/on.log" -DQUELT_TESTS=ON -DQUELT_BENCH=OFF $forbid &&
  fail "configuring the tests without their packages should fail"

conf "$tmp/b" "$tmp/b.log" -DQUELT_TESTS=OFF -DQUELT_BENCH=OFF $forbid -DCMAKE_INSTALL_PREFIX=/opt/first-prefix ||
  { cat "$tmp/b.log"; fail "configuring the editor alone needs a test package"; }
grep -Ei '^(GTEST|GTest|benchmark|VTERM)[A-Za-z_]*:' "$tmp/b/CMakeCache.txt" &&
  fail "the editor-only configuration looked for a test package"
grep -q '^quelt:' "$tmp/b/Makefile" 2>/dev/null || grep -rqs 'quelt' "$tmp/b/CMakeFiles/Makefile2" ||
  fail "no editor target"

flags=$(find "$tmp/b" -name flags.make | sort)
[ -n "$flags" ] || fail "no compile flags found"
grep -l first-prefix $flags && fail "the install prefix is compiled in"
cat $flags >"$tmp/flags.before"
conf "$tmp/b" "$tmp/b2.log" -DCMAKE_INSTALL_PREFIX=/opt/second-prefix || { cat "$tmp/b2.log"; fail "reconfigure"; }
cat $flags | cmp -s - "$tmp/flags.before" || fail "another install prefix changes the compile flags"
echo "ok: editor configures alone; the install prefix is not compiled in"

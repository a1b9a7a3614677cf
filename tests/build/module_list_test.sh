#!/usr/bin/env bash
# A module added to MOKEL_MODULES in CMakeLists.txt reaches a build folder that was
# configured before the change: the list must not be pinned in the build's cache.
# The real top-level CMakeLists.txt is configured in a scratch tree where every module
# folder is missing (they are skipped), without tests or benchmarks, then a module is added.
# usage: module_list_test.sh SOURCE_DIR GENERATOR
set -u
src=$1 generator=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/mokel-modules.XXXXXX")
trap 'rm -rf "$work"' EXIT
t=$work/tree b=$work/build
mkdir -p "$t/src/probe"
cp "$src/CMakeLists.txt" "$t/"
cp -r "$src/cmake" "$t/"
cat >"$t/src/probe/CMakeLists.txt" <<'CMAKE'
add_custom_target(mokel_probe_module)
CMAKE
configure() { cmake -S "$t" -B "$b" -G "$generator" -DMOKEL_TESTS=OFF -DMOKEL_BENCH=OFF >"$work/log.txt" 2>&1 || { cat "$work/log.txt"; exit 1; }; }
has_probe() { grep -q "^target	mokel_probe_module	" "$b/link-graph.txt"; }

configure
if has_probe; then echo "FAIL: probe configured before it was listed"; exit 1; fi

sed -i 's/^set(MOKEL_MODULES \(.*\))$/set(MOKEL_MODULES \1 probe)/' "$t/CMakeLists.txt"
grep -q '^set(MOKEL_MODULES .* probe)$' "$t/CMakeLists.txt" || { echo "FAIL: no one-line set(MOKEL_MODULES ...) to extend"; exit 1; }
configure  # the same build folder, no options repeated
if ! has_probe; then echo "FAIL: the added module is missing after re-configuring"; exit 1; fi
echo ok

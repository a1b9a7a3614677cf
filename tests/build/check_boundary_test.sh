#!/usr/bin/env bash
# The boundary check against a small tree that breaks both of its rules, then against the
# real tree, which must pass.
# usage: check_boundary_test.sh SOURCE_DIR BUILD_DIR GENERATOR
set -u
src=$1 build=$2 generator=$3
check=$src/scripts/check-boundary
work=$(mktemp -d "${TMPDIR:-/tmp}/mokel-boundary.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- the fixture: a core shaped like ours, with one violation of each kind per rule -------
t=$work/tree
mkdir -p "$t/src/core" "$t/src/ui" "$t/src/sound" "$t/src/platform/headless" "$t/src/platform/desktop" \
         "$t/src/cli" "$t/tests/platform/desktop" "$t/cmake"
cp "$src/cmake/LinkGraph.cmake" "$t/cmake/"
printf '#include <SDL2/SDL.h>\n' >"$t/src/core/audio.cpp"
printf '#include "platform/display.h"\n  #  include <QtWidgets/QWidget>\n' >"$t/src/ui/window.cpp"
printf '#include <cstdio>\n#include "sound/mixer.h"\n' >"$t/src/sound/mixer.cpp"
printf '// #include <fluidsynth.h> in a comment line that is no directive\n' >"$t/src/sound/mixer.h"
printf '#include <QString>\n' >"$t/src/platform/headless/text.cpp"       # headless is platform-free
printf '#include <QWidget>\n#include <fluidsynth.h>\n' >"$t/src/platform/desktop/window.cpp"  # allowed
printf '#include <QTest>\n' >"$t/tests/platform/desktop/window_test.cpp"  # allowed
printf 'int main() {}\n' >"$t/src/cli/main.cpp"
cat >"$t/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
add_library(Qt6::Widgets INTERFACE IMPORTED)
add_library(PkgConfig::SYNTH INTERFACE IMPORTED)
set_target_properties(PkgConfig::SYNTH PROPERTIES INTERFACE_LINK_LIBRARIES /usr/lib/libfluidsynth.so)
foreach(m platform/desktop sound ui core cli)
  add_subdirectory(src/${m})
endforeach()
include(cmake/LinkGraph.cmake)
mokel_write_link_graph()
CMAKE
cat >"$t/src/platform/desktop/CMakeLists.txt" <<'CMAKE'
add_library(mokel_backend_desktop STATIC window.cpp)
target_link_libraries(mokel_backend_desktop PUBLIC Qt6::Widgets PkgConfig::SYNTH)
CMAKE
cat >"$t/src/sound/CMakeLists.txt" <<'CMAKE'
add_library(mokel_sound STATIC mixer.cpp)
target_link_libraries(mokel_sound PRIVATE PkgConfig::SYNTH)
add_library(mokel_clean STATIC mixer.cpp)
CMAKE
cat >"$t/src/ui/CMakeLists.txt" <<'CMAKE'
add_library(mokel_ui STATIC window.cpp)
target_link_libraries(mokel_ui PUBLIC mokel_sound)
CMAKE
cat >"$t/src/core/CMakeLists.txt" <<'CMAKE'
add_library(mokel_core STATIC audio.cpp)
target_link_libraries(mokel_core PUBLIC mokel_backend_desktop mokel_clean)
CMAKE
cat >"$t/src/cli/CMakeLists.txt" <<'CMAKE'
add_executable(mokel main.cpp)
target_link_libraries(mokel PRIVATE mokel_backend_desktop SDL2)
CMAKE
# The check cannot run before the tree is configured: that is an error, never a pass.
"$check" "$t" "$work/none" >"$work/unconfigured.txt" 2>&1
[ $? -eq 2 ] || fail "an unconfigured tree must give exit status 2"

cmake -S "$t" -B "$t/build" -G "$generator" >"$work/configure.txt" 2>&1 || { cat "$work/configure.txt"; fail "fixture configure"; }
"$check" "$t" "$t/build" >"$work/out.txt" 2>&1
status=$?
cat "$work/out.txt"
[ $status -eq 1 ] || fail "the fixture must fail the check with status 1, got $status"
expect() { grep -qF -- "$1" "$work/out.txt" || fail "missing: $1"; }
refuse() { ! grep -qF -- "$1" "$work/out.txt" || fail "wrongly reported: $1"; }
expect "src/core/audio.cpp:1: includes the toolkit header <SDL2/SDL.h>"
expect "src/ui/window.cpp:2: includes the toolkit header <QtWidgets/QWidget>"
expect "src/platform/headless/text.cpp:1: includes the toolkit header <QString>"
expect "core target mokel_sound links the toolkit library /usr/lib/libfluidsynth.so (mokel_sound -> PkgConfig::SYNTH -> /usr/lib/libfluidsynth.so)"
expect "core target mokel_ui links the toolkit library"   # through mokel_sound
expect "core target mokel_core links the toolkit library"  # through the desktop backend
refuse "src/platform/desktop"
refuse "tests/platform/desktop"
refuse "mixer"
refuse "target mokel_clean"
refuse "target mokel_backend_desktop"
refuse "target mokel "
[ "$(grep -c '' "$work/out.txt")" -eq 7 ] || fail "six violations and the summary expected"

# ---- the real tree ----------------------------------------------------------------------
"$check" "$src" "$build" || fail "the real tree must pass the check"

[ $failures -eq 0 ] && echo "ok" || exit 1

#!/usr/bin/env bash
# Installs what is needed, builds the code twice, a normal build and one under AddressSanitizer +
# UndefinedBehaviorSanitizer, and runs every test once: in the sanitizer tree, except those that
# tree leaves out or runs only in part (previews followed in real time, the programs a user runs,
# every case of the export zoo), which the normal tree runs (their ctest label "unsanitized"). Fuzz
# targets replay their corpus where present.
source "$(dirname "$0")/common.sh"
install_deps

# Without debug information the trees build markedly faster; the sanitizer tree keeps line tables
# for its reports. Both abort on UI code that runs off its window's thread, even in a tree that
# scripts/run.sh last built for a user. The normal tree builds what its tests need, and the
# benchmarks, as a plain configure does, so that one that no longer compiles or links fails here;
# no test runs them (bench/README.md says how).
build_tree build -DCMAKE_BUILD_TYPE=Release -DQUILL_BENCH=ON -DQUILL_UI_THREAD_CHECKS=ON -- unsanitized_tests benchmarks

# Much of a test run is waiting: on encoders that play at the clip's own speed, previews, windows and
# a hand's pace. The next build runs beside each run at the lowest priority, so it takes only the
# processor time the tests leave; its output follows the run.
asan_options=(-DQUILL_SANITIZE=ON -DQUILL_BENCH=OFF -DQUILL_UI_THREAD_CHECKS=ON -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1")
background_build build-asan/build.log build_tree build-asan "${asan_options[@]}"
# One test a core: previews play in real time, and more tests than cores only make them wait.
jobs=$(nproc)
ctest --test-dir build -j"$jobs" --output-on-failure -L '^unsanitized$'
finish_background_build

if [ -f scripts/fuzz.sh ]; then
  background_build build-fuzz/build.log bash scripts/fuzz.sh build
fi
# The leak check does not follow __tls_get_addr: now and then it took a garbage range for a thread's
# dynamic TLS block and crashed at exit after the test had passed. The blocks stay roots all the
# same, as memory the dynamic linker allocated.
# Reports name each frame by its module and offset: matching the font library's lost blocks against
# the leak suppressions would otherwise read the debug information of every loaded library, about a
# second at the end of each of the thousand test processes. To read a report's functions and lines,
# run that test again with ASAN_OPTIONS=...:symbolize=1.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:symbolize=0 \
  UBSAN_OPTIONS=print_stacktrace=1:symbolize=0 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

if [ -f scripts/fuzz.sh ]; then
  finish_background_build
  bash scripts/fuzz.sh
fi

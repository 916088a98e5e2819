#!/usr/bin/env bash
# Builds the UI, editor and media test programs under ThreadSanitizer (build-tsan) and runs them,
# each program's tests split into shards that run side by side. Not run by CI: the whole run takes
# long. Exits non-zero when a test fails or ThreadSanitizer reports anything; each shard's output is
# kept in build-tsan/tsan-logs/. TSAN_FILTER picks tests (a gtest filter, default all) and
# TSAN_SHARDS the shards per program (default 3).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build-tsan
shards=${TSAN_SHARDS:-3}
programs=(ui_tests media_tests editor_tests)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DQUILL_TSAN=ON -DQUILL_BENCH=OFF -DQUILL_UI_THREAD_CHECKS=ON -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" "${launcher[@]}" >/dev/null
cmake --build "$build" --target "${programs[@]}" -j"$shards"

logs=$build/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
# The sanitizer's shadow memory needs the layout it was built for; newer kernels randomise mappings
# more widely than this toolchain's ThreadSanitizer accepts, so the programs run without it.
run=(setarch "$(uname -m)" -R)
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"

# The shards split the test list themselves: gtest's own sharding variables would reach the tests
# that run one of their own tests again in a child process, and that child would run nothing.
tests_of() {
  "${run[@]}" "$build/bin/$1" --gtest_list_tests --gtest_filter="${TSAN_FILTER:-*}" |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'
}

failed=0
for program in "${programs[@]}"; do
  mapfile -t tests < <(tests_of "$program")
  pids=()
  for ((i = 0; i < shards; i++)); do
    filter=
    for ((t = i; t < ${#tests[@]}; t += shards)); do
      filter+="${filter:+:}${tests[$t]}"
    done
    [ -n "$filter" ] || continue
    "${run[@]}" "$build/bin/$program" --gtest_filter="$filter" >"$logs/$program-$i.log" 2>&1 &
    pids+=("$!:$i")
  done
  for entry in "${pids[@]}"; do
    if ! wait "${entry%%:*}"; then
      echo "tsan: $program shard ${entry##*:} failed (see $logs/$program-${entry##*:}.log)" >&2
      failed=1
    fi
  done
done

reports=$(cat "$logs"/*.log | grep -c '^WARNING: ThreadSanitizer' || true)
echo "tsan: $reports report(s)"
[ "$failed" -eq 0 ] && [ "$reports" -eq 0 ]

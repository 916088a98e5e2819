# Shared by the run and test scripts: install the dependencies, configure and build a tree.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_deps() { as_root bash scripts/install-deps.sh; }

# build_tree <folder> [cmake options...] [-- targets...]: configures the folder and builds the
# targets, or everything.
build_tree() {
  local dir=$1 options=() targets=() target
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  for target in "$@"; do
    targets+=(--target "$target")
  done
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
}

# background_build <log> <command...>: runs a command of these scripts (a function above, or a
# script) beside what follows, at the lowest priority, its output into <log>; ended with the calling
# script if that stops first.
background_build() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  background_log=$log
  setsid nice -n 19 bash -c 'source scripts/common.sh; "$@"' background "$@" >"$log" 2>&1 &
  background_pid=$!
  trap 'kill -- -"$background_pid" 2>/dev/null || true' EXIT
}

# finish_background_build: waits for the command, shows its output, and fails as it failed.
finish_background_build() {
  local status=0
  wait "$background_pid" || status=$?
  trap - EXIT
  cat "$background_log"
  return "$status"
}

#!/usr/bin/env bash
# Installs what is needed, builds the editor and starts it. A user's build reports UI code that
# runs off its window's thread once and goes on (ui/core/UiThreadCheck.h); the test scripts build
# the same tree with the option on again.
source "$(dirname "$0")/common.sh"
install_deps
build_tree build -DQUILL_BENCH=OFF -DQUILL_UI_THREAD_CHECKS=OFF
exec build/bin/Quillmoor "$@"

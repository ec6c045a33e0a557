#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, starting from its committed seeds. What it learns goes into a
# work folder of the build, never into the repository; a crash leaves its input in the work folder too.
# Usage: run-target.sh <target> <seed folder> <work folder> <seconds> [more libFuzzer options]
set -euo pipefail
target=$1 seeds=$2 work=$3 seconds=$4
shift 4
mkdir -p "$work/corpus" "$work/artifacts"
# A generous limit per input: a loaded machine must not turn a slow input into a finding.
exec "$target" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds"

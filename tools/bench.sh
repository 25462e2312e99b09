#!/usr/bin/env bash
# Runs every benchmark program with several repetitions and prints the medians.
set -eu
build=$1
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
       --benchmark_display_aggregates_only=true 2>&1 | grep -E "median|^Benchmark|^-" || true
done

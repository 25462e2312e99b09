#!/usr/bin/env bash
# Runs each libFuzzer target for a given time on a copy of its seed corpus; crash, timeout and
# out-of-memory inputs go to tests/fuzz/crashes/<target>/ (replayed by the tests from then on).
# Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in scene console store; do
    mkdir -p "$work/$t" "$root/tests/fuzz/crashes/$t"
    cp -r "$root/tests/fuzz/corpus/$t/." "$work/$t/"
    echo "fuzz $t: $seconds s"
    if ! "$build/tests/fuzz/fuzz_$t" "$work/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=65536 -artifact_prefix="$root/tests/fuzz/crashes/$t/" -print_final_stats=1 2>"$work/$t.log"; then
        status=1
        echo "fuzz $t: FAULT (input in tests/fuzz/crashes/$t/)"
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$t.log" | sed "s/^/fuzz $t: /"
done
exit $status

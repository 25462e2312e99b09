#!/usr/bin/env bash
# Runs each libFuzzer target on a copy of its seed corpus, with WORKERS processes side by side
# sharing that corpus, until SECONDS have passed or the workers together ran RUNS inputs. Crash,
# timeout and out-of-memory inputs go to tests/fuzz/crashes/<target>/ (replayed by the tests from
# then on). The input count printed is the sum of every worker's own final count.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS [WORKERS [RUNS [TARGETS...]]]   (RUNS 0: no limit)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
workers=${3:-1}
runs=${4:-0}
shift $(($# < 4 ? $# : 4))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene console store)
root=$(cd "$(dirname "$0")/.." && pwd)
# A memory file system where there is one: the store target syncs a database file per input.
work=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/logs" "$root/tests/fuzz/crashes/$t"
    cp -r "$root/tests/fuzz/corpus/$t/." "$work/$t/corpus/"
    limit=()
    [ "$runs" -gt 0 ] && limit=(-runs=$(((runs + workers - 1) / workers)))
    echo "fuzz $t: $seconds s, $workers worker(s)${limit:+, ${limit#-runs=} inputs each}"
    start=$(date +%s)
    # -jobs=N -workers=N: N processes, each writing its own fuzz-<i>.log into the current folder.
    if ! (cd "$work/$t/logs" && "$build/tests/fuzz/fuzz_$t" "$work/$t/corpus" -jobs="$workers" -workers="$workers" \
        -max_total_time="$seconds" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$root/tests/fuzz/crashes/$t/" -print_final_stats=1 >"$work/$t.log" 2>&1); then
        status=1
        echo "fuzz $t: FAULT (input in tests/fuzz/crashes/$t/)"
        grep -h -E "ERROR:|SUMMARY:|Test unit written" "$work/$t"/logs/fuzz-*.log | sed "s/^/fuzz $t: /" | head -20
    fi
    total=0
    for log in "$work/$t"/logs/fuzz-*.log; do
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        total=$((total + ${n:-0}))
    done
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/$t"/logs/fuzz-*.log | sort -n | tail -1)
    echo "fuzz $t: $total inputs in $(($(date +%s) - start)) s by $workers worker(s), peak RSS ${peak:-?} MB per worker"
done
exit $status

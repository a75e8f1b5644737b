#!/bin/sh
# Runs every fuzz harness of a TARVEX_FUZZ build for a set time, each
# starting from its seed corpus (fuzz/corpus/<harness>/, never written to)
# and a working corpus of its own in the build directory. A finding stops that
# harness and is left as <build>/fuzz-findings/<harness>-crash-<sha1>; the
# script then exits with 1.
# Usage: scripts/run-fuzzers.sh [build-dir] [seconds-per-harness] [harness...]
# With RUNS=N in the environment each harness runs N inputs instead of a set
# time (RUNS=1000000 scripts/run-fuzzers.sh build-fuzz 0).
set -eu

BUILD_DIR=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
[ $# -gt 2 ] && shift 2 || set --
HARNESSES=${*:-"TickerDocumentDifferentialFuzzer TickerValueFuzzer InflateFuzzer SettingsFileFuzzer AlertCheckFuzzer TableRenderFuzzer"}
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
FINDINGS="$BUILD_DIR/fuzz-findings"
mkdir -p "$FINDINGS"

failed=""
for harness in $HARNESSES; do
    work="$BUILD_DIR/fuzz-corpus/$harness"
    mkdir -p "$work"
    if [ -n "${RUNS:-}" ]; then
        limit="-runs=$RUNS"
        echo "== $harness: $RUNS inputs"
    else
        limit="-max_total_time=$SECONDS_EACH"
        echo "== $harness: ${SECONDS_EACH}s"
    fi
    if "$BUILD_DIR/fuzz/$harness" "$limit" -print_final_stats=1 \
        -dict="$SOURCE_DIR/fuzz/json.dict" -artifact_prefix="$FINDINGS/$harness-" \
        -close_fd_mask=1 "$work" "$SOURCE_DIR/fuzz/corpus/$harness" \
        >"$BUILD_DIR/fuzz-$harness.log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+.*DONE' \
            "$BUILD_DIR/fuzz-$harness.log" || true
    else
        echo "$harness: FINDING (log: $BUILD_DIR/fuzz-$harness.log)"
        grep -E 'property does not hold|ERROR: (AddressSanitizer|libFuzzer)|runtime error' \
            "$BUILD_DIR/fuzz-$harness.log" | head -5 || true
        failed="$failed $harness"
    fi
done
if [ -n "$failed" ]; then
    echo "findings in:$failed (inputs in $FINDINGS)"
    exit 1
fi
echo "no findings"

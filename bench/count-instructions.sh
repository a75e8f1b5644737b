#!/bin/sh
# Instructions per iteration of tarvex-bench's benchmarks, counted by
# callgrind: each benchmark is run twice under it, LOW and HIGH iterations,
# and the difference of the instructions inside the benchmark's function is
# divided by HIGH - LOW, so that its setup (documents, settings) cancels out.
# Repeatable to a few instructions in a thousand on a busy machine, where
# times are not.
# Usage: bench/count-instructions.sh BUILD-DIR BENCHMARK/ARG... 
#   e.g. bench/count-instructions.sh build BM_Decode/19 BM_SimdjsonOnDemand/19
# LOW and HIGH default to 5 and 25 (10,000 markets: 1 and 3).
set -eu

BUILD_DIR=$1
shift
BENCH="$BUILD_DIR/bench/tarvex-bench"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

count() { # benchmark/arg iterations -> instructions inside the benchmark's function
    name=${1%%/*}
    TARVEX_BENCH_ITERATIONS=$2 valgrind --tool=callgrind --collect-atstart=no \
        --toggle-collect="*$name(benchmark::State&)" --callgrind-out-file="$WORK/out" \
        "$BENCH" --benchmark_filter="^$1(/|\$)" >/dev/null 2>&1
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$WORK/out"
}

for benchmark in "$@"; do
    case $benchmark in
    */10000) low=${LOW:-1} high=${HIGH:-3} ;;
    *) low=${LOW:-5} high=${HIGH:-25} ;;
    esac
    a=$(count "$benchmark" "$low")
    b=$(count "$benchmark" "$high")
    echo "$benchmark $(( (b - a) / (high - low) ))"
done

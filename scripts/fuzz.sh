#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 60 seconds, every target)
# The targets run all at once and share the processor cores (LK_FUZZ_JOBS
# to set their number): each gets SECONDS of processor time, so with more
# targets than cores each runs SECONDS x targets / cores of wall time (no core
# idles while the last target runs alone). New corpus entries go to
# build-fuzz/corpus/<target>; crashers to build-fuzz/findings/. Copy a crasher
# into fuzz/corpus/<folder>/ once fixed, so the replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${LK_FUZZ_JOBS:-$(nproc)}
LK_WITH_FUZZ=1 scripts/install-deps.sh

declare -A corpus=([spe_reader]=spe [spe3_footer]=spe3_footer [image_file]=tiff [roi_reader]=roi [config_reader]=lkd)
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${!corpus[@]}"); fi

scripts/configure.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DLK_FUZZ=ON -DLK_SANITIZE=ON -DLK_WITH_QT=OFF -DLK_WITH_TESTS=OFF -DLK_WITH_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON  # each library's files joined into a few: half the compile time
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"

# libFuzzer's time limit is wall-clock time: sharing the cores, each target
# needs it stretched to get its processor time.
wall=$seconds
if ((${#targets[@]} > jobs)); then wall=$(((seconds * ${#targets[@]} + jobs - 1) / jobs)); fi
mkdir -p build-fuzz/findings
fuzz() {  # fuzz TARGET: runs it, leaves its outcome in build-fuzz/TARGET.status
    local t=$1 work=build-fuzz/corpus/$1 status=0
    mkdir -p "$work"
    build-fuzz/bin/${t}_fuzzer "$work" "fuzz/corpus/${corpus[$t]}" \
        -max_total_time="$wall" -max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=1024 \
        -artifact_prefix=build-fuzz/findings/${t}- -print_final_stats=1 2>build-fuzz/$t.log || status=1
    echo $status >build-fuzz/$t.status
}
echo "== fuzzing ${targets[*]} at once for ${wall}s (${seconds}s of processor time each on $jobs cores)"
for t in "${targets[@]}"; do
    fuzz "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
    echo "== $t"
    if [[ $(cat build-fuzz/$t.status) != 0 ]]; then
        status=1
        echo "!! $t found a problem, see build-fuzz/$t.log and build-fuzz/findings/"
    fi
    grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb" build-fuzz/$t.log || true
    echo "   corpus entries: $(ls "build-fuzz/corpus/$t" | wc -l)"
done
exit $status

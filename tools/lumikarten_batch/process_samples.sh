#!/usr/bin/env bash
# Processes a folder of samples with lumikarten-batch, several samples at a
# time (xargs -P). Every configuration SAMPLES/<name>/*.lkd is one sample; its
# growth curves and equivalent doses go into RESULTS/<name>/growth/, its
# evaluation into RESULTS/<name>/evaluation.json with the histogram picture
# histogram.png and the distribution beside it, the tool's messages into
# RESULTS/<name>/log.txt.
#
#   tools/lumikarten_batch/process_samples.sh SAMPLES RESULTS [JOBS]
#
# JOBS samples run at once (default: the number of processor cores), each
# with its share of the cores. The calculation is set by the environment:
#   LUMIKARTEN_BATCH   the program (default build/bin/lumikarten-batch)
#   GROWTH_OPTIONS     default "--slot 0 --protocol mass --model saturating --normalise"
#   OUTPUT_OPTIONS     default "--format both" (SPE and TIFF maps)
#   EVALUATE_OPTIONS   default "--range 0 1000"
#   PICTURES           1 (default): PNG pictures of the maps and the histogram;
#                      0 for a lumikarten-batch built without Qt
# Exit status 0 when every sample went through; otherwise the failed samples
# are named and the status is 1. A result folder that exists is replaced.
set -uo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
samples=$1
results=$2
jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")/../.." && pwd)
export LUMIKARTEN_BATCH=${LUMIKARTEN_BATCH:-$here/build/bin/lumikarten-batch}
export GROWTH_OPTIONS=${GROWTH_OPTIONS:---slot 0 --protocol mass --model saturating --normalise}
export OUTPUT_OPTIONS=${OUTPUT_OPTIONS:---format both}
export EVALUATE_OPTIONS=${EVALUATE_OPTIONS:---range 0 1000}
export PICTURES=${PICTURES:-1}
export RESULTS=$results
export THREADS=$(( $(nproc) / jobs > 0 ? $(nproc) / jobs : 1 ))

if [[ ! -d $samples ]]; then
    echo "Den Ordner $samples gibt es nicht." >&2
    exit 2
fi
mkdir -p "$results" || exit 2

# One sample: growth, then evaluation. Prints the sample's name when it failed.
process_one() {
    local config=$1
    local name
    name=$(basename "$(dirname "$config")")
    local out=$RESULTS/$name
    local -a png=() plot=()
    if [[ $PICTURES == 1 ]]; then
        png=(--png)
        plot=(--plot "$out/histogram.png")
    fi
    mkdir -p "$out"
    # shellcheck disable=SC2086 # the option variables hold several words
    if ! { "$LUMIKARTEN_BATCH" growth "$config" $GROWTH_OPTIONS $OUTPUT_OPTIONS "${png[@]}" \
               --threads "$THREADS" --out "$out/growth" --force &&
           "$LUMIKARTEN_BATCH" evaluate "$out/growth" --config "$config" $EVALUATE_OPTIONS \
               --export "$out" "${plot[@]}" --json >"$out/evaluation.json"; } \
           >"$out/log.txt" 2>&1 </dev/null; then
        echo "$name"
    fi
}
export -f process_one

failed=$(find "$samples" -mindepth 2 -maxdepth 2 -name '*.lkd' -print0 | sort -z |
         xargs -0 -r -n 1 -P "$jobs" bash -c 'process_one "$1"' process_one)
count=$(find "$samples" -mindepth 2 -maxdepth 2 -name '*.lkd' | wc -l)
if [[ -n $failed ]]; then
    echo "Fehlgeschlagen (Meldungen in $results/<Probe>/log.txt):" >&2
    echo "$failed" | sed 's/^/  /' >&2
    exit 1
fi
echo "$count Proben ausgewertet: $results"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program.
#
#   scripts/run.sh                 Lumikarten: prepares the demo sample once
#                                  (~/lumikarten-demo) and runs the headless
#                                  calculation on it (the Lumikarten windows are
#                                  not built yet; see README)
#   scripts/run.sh schichtdosis    the Schichtdosis window (needs a display)
#   scripts/run.sh batch ARGS...   lumikarten-batch with your arguments
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null

case "${1:-}" in
    schichtdosis)
        shift
        exec build/bin/Schichtdosis "$@"
        ;;
    batch)
        shift
        exec build/bin/lumikarten-batch "$@"
        ;;
esac

demo="$HOME/lumikarten-demo"
if [[ ! -f "$demo/sample.lkd" ]]; then
    echo "Preparing the demo sample in $demo ..."
    build/bin/lumikarten-sim --out "$demo" --force
fi
echo "Demo sample: $demo/sample.lkd"
echo
echo "Equivalent doses of the demo sample (MASS, saturating growth curve):"
out="$HOME/lumikarten-demo-results"
build/bin/lumikarten-batch growth "$demo/sample.lkd" --slot 0 --protocol mass \
    --model saturating --normalise --out "$out" --force
build/bin/lumikarten-batch evaluate "$out" --config "$demo/sample.lkd" --range 0 1000
echo
echo "Result maps (SPE) and manifest.json: $out"
echo "More: scripts/run.sh batch --help"

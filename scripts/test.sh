#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh || { echo "FAILED: installing dependencies"; exit 1; }
scripts/build.sh || { echo "FAILED: build"; exit 1; }

export QT_QPA_PLATFORM=offscreen
status=0
(cd build && ctest --no-tests=error --timeout 300 --output-on-failure -j"$(nproc)") | tee build/ctest.log
status=${PIPESTATUS[0]}

echo
echo "================ Test summary ================"
grep -E "tests passed|tests failed" build/ctest.log | tail -n 1
if [[ $status -eq 0 ]]; then
    echo "RESULT: all tests passed"
else
    echo "RESULT: FAILED (ctest exit code $status)"
    sed -n '/The following tests FAILED/,$p' build/ctest.log
fi
exit $status

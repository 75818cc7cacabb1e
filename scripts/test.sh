#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build (scripts/build.sh: all layers, benchmarks included)
#      and all its tests, the Debian package made from it among them,
#   2. one build with AddressSanitizer and UndefinedBehaviorSanitizer of the
#      core tests and the Qt tests marked for it (lk_add_test SANITIZE: the
#      main window's, whose workers outlive cancels and closed windows), of the
#      command-line tools and of lumikarten-batch as a build without Qt makes
#      it, and those tests,
#   3. a short libFuzzer run of every file reader (LK_FUZZ_SECONDS each, default 60;
#      0 skips it), one reader per processor core.
set -uo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${LK_FUZZ_SECONDS:-60}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
declare -a summary
overall=0
detail=""  # a line a step may leave for the summary
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
cpu_total=0
update_cpu() {  # sets cpu_total: processor time (user + system) of this shell's finished children
    times >"$times_file"  # here, not in $(...): a subshell would count only its own children
    cpu_total=$(tail -n 1 "$times_file" | awk '{
        for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] }
        printf "%d", s }')
}
step() {  # step NAME COMMAND...: runs a step, records its outcome, duration and processor time
    local name=$1
    shift
    echo
    echo "==== $name"
    detail=""
    local start=$SECONDS cpu_start outcome=PASSED
    update_cpu
    cpu_start=$cpu_total
    "$@" || outcome=FAILED
    update_cpu
    summary+=("$outcome  $name ($(minutes $((SECONDS - start))), processor $((cpu_total - cpu_start)) s)")
    if [[ $outcome == FAILED ]]; then overall=1; fi
    if [[ -n $detail ]]; then summary+=("        $detail"); fi
}

run_ctest() {  # run_ctest BUILD_DIR [CTEST ARGS...]
    local dir=$1
    shift
    (cd "$dir" && ctest --no-tests=error --timeout 600 --output-on-failure -j"$jobs" "$@") |
        tee "$dir/ctest.log"
    local status=${PIPESTATUS[0]}
    detail="$dir: $(grep -E 'tests passed' "$dir/ctest.log" | tail -n 1)"
    return "$status"
}

LK_WITH_FUZZ=$([[ $fuzz_seconds -gt 0 ]] && echo 1 || echo 0) scripts/install-deps.sh ||
    { echo "FAILED: installing dependencies"; exit 1; }

step "build" scripts/build.sh
[[ $overall -eq 0 ]] && step "tests" run_ctest build

# A sanitizer build has only the tests that run in it (see lk_add_test); it
# builds what they run (test_programs: no windowed programs) and runs them all.
# Unoptimised (-O1 would double the compile time) with line tables (-g1), which
# the sanitizers' reports need. Unoptimised, a file's compile time is mostly
# the headers it reads: the build joins each library's files into a few
# (CMAKE_UNITY_BUILD, about half the processor time), the tests stay apart.
step "sanitizer build" bash -c "scripts/configure.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DLK_SANITIZE=ON -DLK_WITH_QT=ON -DLK_WITH_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON \
    && cmake --build build-asan -j$jobs --target test_programs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks that system libraries keep for the life of the process (fontconfig's,
# met by the tests that draw text with Qt); this project's leaks still fail.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
if [[ ${summary[-1]} == PASSED* ]]; then  # the sanitizer build step
    step "sanitizer tests" run_ctest build-asan
fi

if [[ $fuzz_seconds -gt 0 ]]; then
    step "fuzzing every reader for ${fuzz_seconds}s" scripts/fuzz.sh "$fuzz_seconds"
fi

echo
echo "================ Test summary ================"
printf '%s\n' "${summary[@]}"
update_cpu
echo "Total: $(minutes $SECONDS), processor $cpu_total s"
if [[ $overall -eq 0 ]]; then
    echo "RESULT: all tests passed"
else
    echo "RESULT: FAILED"
fi
exit $overall

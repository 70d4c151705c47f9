#!/usr/bin/env bash
# Runs the repository's own scripts/test.sh with stand-ins for cmake and ctest first on PATH, so that
# configuring, building or testing fails on demand, and checks what the stages make of it: a stage stops at
# its first failing command (no ctest after a failed build), reports FAILED, the later stages still run, and
# the exit status is non-zero. Nothing is compiled; the stand-ins only record how they were called.
#   test_script_stages.sh <repository root>
set -uo pipefail
root=$(cd "$1" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# One stand-in for both programs: it appends its command line to $STUB_LOG and fails when the step named by
# $STUB_FAIL (configure, build or test) is the one asked for.
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
step=configure
[ "$(basename "$0")" = ctest ] && step=test
[ "${1:-}" = --build ] && step=build
echo "$(basename "$0") $step $*" >>"$STUB_LOG"
# A configure step creates the tree it was given, as cmake does.
if [ $step = configure ]; then
    while [ $# -gt 0 ]; do
        [ "$1" = -B ] && mkdir -p "$2"
        shift
    done
fi
[ "$step" != "${STUB_FAIL:-}" ]
STUB
chmod +x "$work/bin/cmake"
ln -s cmake "$work/bin/ctest"
# The Windows stage's Wine is only recorded too, and its libraries are taken as prepared; so is any
# package installation setup.sh would make (the stand-in apt-get).
ln -s cmake "$work/bin/wine"
ln -s cmake "$work/bin/wineserver"
ln -s cmake "$work/bin/apt-get"
mkdir -p "$work/windows-deps"

fail=0
# check <quick> <failing step> <expected exit status> <expected stage results, in order> <expected ctest runs>
# The packages stage is left out (BOOMCURL_PACKAGES=0) unless PACKAGES=1 is set: without real build trees
# there is nothing to package.
check() {
    local quick=$1 step=$2 want_status=$3 want_stages=$4 want_tests=$5 status stages tests
    rm -rf "$work/tree"*
    : >"$work/calls"
    PATH="$work/bin:$PATH" STUB_LOG="$work/calls" STUB_FAIL="$step" BOOMCURL_QUICK="$quick" \
        BOOMCURL_PACKAGES="${PACKAGES:-0}" \
        BOOMCURL_BUILD_DIR="$work/tree" BOOMCURL_JOBS=1 BOOMCURL_WINDOWS_DEPS="$work/windows-deps" \
        bash "$root/scripts/test.sh" >"$work/out" 2>&1
    status=$?
    stages=$(grep -oE '^==== .*: (passed|FAILED)' "$work/out" | grep -oE '(passed|FAILED)$' | tr '\n' ' ')
    tests=$(grep -c '^ctest ' "$work/calls")
    if [ "$status" -ne "$want_status" ] || [ "$stages" != "$want_stages" ] || [ "$tests" -ne "$want_tests" ]; then
        echo "FAIL: quick=$quick, failing step '$step': exit $status, stages '$stages', $tests ctest runs;" \
             "expected exit $want_status, stages '$want_stages', $want_tests ctest runs"
        sed 's/^/    /' "$work/out" "$work/calls"
        fail=1
    else
        echo "ok: quick=$quick, failing step '$step': exit $status, stages '$stages', $tests ctest runs"
    fi
}

check 1 ""        0 "passed "               1
check 1 configure 1 "FAILED "               0
check 1 build     1 "FAILED "               0
check 1 test      1 "FAILED "               1
check 0 ""        0 "passed passed passed passed " 4
check 0 build     1 "FAILED FAILED FAILED FAILED " 0
check 0 test      1 "FAILED FAILED FAILED FAILED " 4
# The thread stage selects its tests by label and fails if the label selects none.
grep -q -- "-L ^thread\$ --no-tests=error" "$work/calls" ||
    { echo "FAIL: the thread stage does not select its tests by label"; fail=1; }
# The packages stage comes last and stops when the build of what it packages fails.
PACKAGES=1 check 0 build 1 "FAILED FAILED FAILED FAILED FAILED " 0
grep '^==== ' "$work/out" | grep -v '^==== all stages' | tail -n 1 | grep -q '^==== packages' ||
    { echo "FAIL: the packages stage is not the last"; fail=1; }

exit $fail

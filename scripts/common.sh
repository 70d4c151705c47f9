# Shared by the scripts: configure the one build tree the demo, the tests and the benchmarks use.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="${BOOMCURL_BUILD_DIR:-$ROOT/build}"
JOBS="${BOOMCURL_JOBS:-$(nproc)}"
# ccache: paths inside the checkout hash relative to it, so clones and worktrees share one cache (the
# sanitizer trees are built with -g, whose objects would otherwise be keyed by the build folder).
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

configure() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$BUILD.configure.log" 2>&1 ||
        { cat "$BUILD.configure.log"; exit 1; }
}

# Gives what runs next an X display for the editor's windows: the one already set, else an Xvfb of our own
# that lives until the calling script exits.
ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then
        return
    fi
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    BOOMCURL_XVFB_PID=$!
    trap 'kill "$BOOMCURL_XVFB_PID" 2>/dev/null' EXIT
    export DISPLAY=":$n"
    # Waits until the server answers. It stays bare, as under xvfb-run: no window manager and none of its
    # atoms (xprop only reads), which the product's windows make for themselves.
    local i
    for i in $(seq 100); do
        xprop -root >/dev/null 2>&1 && break
        sleep 0.1
    done
}

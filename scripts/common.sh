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

# The Windows tree beside the Linux one: BoomCurl for Windows x64 cross-built with Debian's MinGW-w64, its
# tests run under Wine in the tree's prefix (scripts/windows.sh makes it). The libraries it links are
# cross-built once per Debian source version and kept outside the checkout (scripts/windows-deps.sh);
# BOOMCURL_WINDOWS_DEPS names a folder of them to use instead.
WINDOWS_BUILD="$BUILD-windows"
configure_windows() {
    if [ -z "${BOOMCURL_WINDOWS_DEPS:-}" ]; then
        BOOMCURL_WINDOWS_DEPS=$(bash "$ROOT/scripts/windows-deps.sh" "$JOBS")
    fi
    local linux_build="$BUILD"
    BUILD="$WINDOWS_BUILD"
    configure -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DBOOMCURL_WINDOWS_DEPS="$BOOMCURL_WINDOWS_DEPS" -DBOOMCURL_TESTS=ON -DBOOMCURL_BENCH=OFF \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-run.sh;$WINDOWS_BUILD/wineprefix" \
        -DBOOMCURL_LINUX_REFERENCE_DIR="$linux_build/reference"
    BUILD="$linux_build"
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

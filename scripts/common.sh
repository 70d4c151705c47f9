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

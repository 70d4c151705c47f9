#!/usr/bin/env bash
# The third-party notices shipped beside the binaries hold the notice of each piece of others' work found
# inside them: for every row whose mark is in one of the binaries, the notices must hold its text.
#   package_notices.sh <THIRD-PARTY.txt> <binary>...
set -euo pipefail
notices=$1
shift
# The mark a piece leaves in a binary | a text its notice brings (the font: its copyright and its licence).
pieces=(
    "JUCE v|Raw Material Software"
    "Steinberg|Steinberg Media Technologies"
    "The Inter Project Authors|The Inter Project Authors"
    "The Inter Project Authors|Open Font License"
    "deflate 1.|Jean-loup Gailly and Mark Adler"
    "libpng version|PNG Reference Library"
    "libjpeg-turbo version|the Independent JPEG Group"
    "fftw-3.|Matteo Frigo"
    "reference libFLAC|Xiph.Org Foundation"
    "winpthreads|mingw-w64-libraries/winpthreads"
)
[ -s "$notices" ] || { echo "FAIL: no notices file $notices"; exit 1; }
fail=0
found=()
for piece in "${pieces[@]}"; do
    mark=${piece%%|*} text=${piece#*|}
    for binary in "$@"; do
        if grep -aqF "$mark" "$binary"; then
            found+=("$mark")
            grep -qiF "$text" "$notices" ||
                { echo "FAIL: $(basename "$binary") holds \"$mark\" but $(basename "$notices") has no \"$text\""; fail=1; }
            break
        fi
    done
done
[ $fail -eq 0 ] && echo "ok: $(basename "$notices") has the notices of what the binaries hold (marks found:" \
    "$(printf '"%s"\n' "${found[@]}" | sort -u | paste -sd ' '))"
exit $fail

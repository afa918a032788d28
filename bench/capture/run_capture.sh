#!/bin/bash
# How the pictures this program hands out scan as a phone's camera sees them, beside other QR encoders' pictures
# of the same bytes asked for about the same side. A benchmark: ctest never runs it.
#
#   bash bench/capture/run_capture.sh [--step PX] [--trials N] [--jobs N] [--conditions A,B,...] [--salt TEXT]
#                                     [--baseline CAPTURE_PICTURES] [--out FOLDER]
#
# For four payloads (a short web address, the contact card code of a Chinese card, a 300-byte Chinese/ASCII text
# and the 672-byte Chinese text) and sides from 100 to 1200 px (--step, default 100):
#   - ours: build/bench/capture/capture_pictures asks the service core for the window's own request (300 x 300),
#     checks it as the window does and lays it out at each side as a copy, drag or save takes it away (PNG);
#   - baseline (with --baseline): the same from another build's capture_pictures, to compare two layouts;
#   - peers: qrencode (command line), segno and python-qrcode draw the same bytes in byte mode at level L as their
#     users get them when asking for about the side: their default quiet zone (4 modules) and the largest
#     whole-pixel module that fits, a picture of k x (modules + 8) px, neither padded nor altered;
# then ../shared/tools/capture_sim.py (beside the repository) photographs every picture --trials times (default 5)
# in every condition, the _far variants of the print and document ones included, and decodes each frame with
# zxing-cpp and zbar. Printed and placed in a document, every picture has the same width, whatever its pixels; a
# screen shows it at its own pixels. --salt draws another set of captures (the same for every picture).
# Printed: the share of captures read as the exact payload by condition group (print, document, screen, far) and
# by condition, pooled over the four payloads at the sides that give our picture modules of 3 px or more
# (floor(side / (modules + 4))); the same by our module size; and, where ours reads less than a peer in a group,
# each payload's share. Pictures, MANIFEST.tsv and the simulation's capture.tsv stay in --out (default
# build/capture).
#
# Time: about 0.1 s of processor time a capture; the default run (192 pictures x 19 conditions x 5 trials) takes
# about 15 minutes on two idle cores, a quarter more with --baseline, --trials 10 twice that; --step 200 --trials 2
# about 3. Other work on the same cores stretches it: --step 200 --trials 5 took 27 minutes beside four other builds.
#
# Needs the default build (cmake --preset default) and Debian's qrencode, python3-segno, python3-qrcode,
# python3-opencv, python3-numpy, python3-pil, python3-zxing-cpp, python3-pyzbar and fonts-dejavu; it names any
# that are missing and installs nothing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
sim=$(dirname "$repo")/shared/tools/capture_sim.py
step=100
trials=5
jobs=2
out=$repo/build/capture
conditions=print_3cm_t0,print_3cm_t15,print_3cm_t30,print_2cm_t0,print_2cm_t15,print_2cm_t30
conditions+=,doc_gap0mm,doc_gap1mm,doc_gap2mm,screen
conditions+=,print_3cm_t0_far,print_3cm_t15_far,print_3cm_t30_far,print_2cm_t0_far,print_2cm_t15_far
conditions+=,print_2cm_t30_far,doc_gap0mm_far,doc_gap1mm_far,doc_gap2mm_far
salt=
baseline=
while [ $# -gt 0 ]; do
    case $1 in
    --step) step=$2 ;;
    --trials) trials=$2 ;;
    --jobs) jobs=$2 ;;
    --conditions) conditions=$2 ;;
    --salt) salt=$2 ;;
    --baseline) baseline=$2 ;;
    --out) out=$2 ;;
    *) sed -n '2,/^set /p' "$0" | sed '$d' >&2; exit 2 ;;
    esac
    shift 2
done

if [ ! -f "$sim" ]; then
    echo "run_capture.sh: the capture simulation is missing: $sim (expected beside the repository)" >&2
    exit 1
fi
missing=()
command -v qrencode >/dev/null || missing+=(qrencode)
for pair in segno:python3-segno qrcode:python3-qrcode cv2:python3-opencv numpy:python3-numpy PIL:python3-pil \
    zxingcpp:python3-zxing-cpp pyzbar:python3-pyzbar; do
    /usr/bin/python3 -c "import ${pair%%:*}" 2>/dev/null || missing+=("${pair#*:}")
done
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || missing+=(fonts-dejavu)
if [ ${#missing[@]} -gt 0 ]; then
    echo "run_capture.sh: missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 1
fi

[ -f "$repo/build/CMakeCache.txt" ] || cmake --preset default -S "$repo" >/dev/null
cmake --build "$repo/build" -j2 --target capture_pictures >/dev/null

rm -rf "$out"
mkdir -p "$out"
mapfile -t sides < <(seq 100 "$step" 1200)
notes=$("$repo/build/bench/capture/capture_pictures" "$out" "${sides[@]}")
if [ -n "$baseline" ]; then
    mkdir "$out/baseline"
    "$baseline" "$out/baseline" "${sides[@]}" >/dev/null
    for payload in "$out"/*.bin; do
        cmp -s "$payload" "$out/baseline/${payload##*/}" ||
            { echo "run_capture.sh: $baseline makes other payloads" >&2; exit 1; }
    done
    for picture in "$out"/baseline/ours-*.png; do
        mv "$picture" "$out/baseline-${picture##*/ours-}"
    done
    rm -r "$out/baseline"
fi
/usr/bin/python3 "$repo/bench/capture/capture_bench.py" peers "$out" "${sides[@]}"
start=$SECONDS
/usr/bin/python3 "$sim" "$out/MANIFEST.tsv" "$out/capture.tsv" --trials "$trials" --jobs "$jobs" \
    --conditions "$conditions" --salt "$salt"
echo "sides ${sides[*]}; $trials captures a picture and condition; $((SECONDS - start)) s of simulation"
echo
/usr/bin/python3 "$repo/bench/capture/capture_bench.py" table "$out" "$out/capture.tsv" "$conditions"
if [ -n "$notes" ]; then
    echo
    echo "What the user is told about our pictures (payload, side, note):"
    echo "$notes"
fi

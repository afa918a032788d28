#!/usr/bin/python3
"""The capture benchmark's two halves around the simulation (run_capture.sh calls them).

  capture_bench.py peers FOLDER SIDE...   FOLDER holds <payload>.bin and <producer>-<payload>-<side>.png for our
                                          own producers (capture_pictures: ours; another build's: baseline); adds
                                          qrencode-, segno- and qrcode-<payload>-<side>.png and writes
                                          FOLDER/MANIFEST.tsv (every picture) and FOLDER/modules.tsv (payload,
                                          symbol modules)
  capture_bench.py table FOLDER OUT.tsv CONDITIONS   the tables of the simulation's OUT.tsv, rows in the order
                                          of CONDITIONS (comma-separated)

Every peer draws the payload's exact bytes in byte mode at level L as its user gets it when asking for about the
side: its own default quiet zone (4 modules) and the largest whole-pixel module that fits, k = floor(side /
(modules + 8)), so its picture is k x (modules + 8) px, a little smaller than the side, and is neither padded nor
altered. The simulation prints and places every picture at the same width whatever its pixels, and photographs a
screen showing it at its own pixels. A side that gives a peer no whole pixel a module gets no peer picture.
"""
import io, os, re, subprocess, sys
from collections import defaultdict
import qrcode, qrcode.util, segno

PAYLOADS = ["url", "card", "text300", "text672"]
PEERS = ["qrencode", "segno", "qrcode"]
OWN = ["ours", "baseline"]  # this build's pictures, and another build's when run_capture.sh is given one
DECODERS = ["zxing", "zbar"]
PEER_QUIET = 4
OUR_QUIET = 2  # the quiet zone our layout keeps at least, in modules
MIN_MODULE_PX = 3  # the pooled tables count the sides that give our picture modules this wide or wider
GROUPS = ["print", "document", "screen", "far"]


def group_of(condition):
    if condition.endswith("_far"):
        return "far"
    return {"print": "print", "doc": "document", "screen": "screen"}[re.match("[a-z]+", condition).group()]


def qrencode_png(data, k, quiet, path):
    subprocess.run(["qrencode", "-l", "L", "-8", "-s", str(k), "-m", str(quiet), "-t", "PNG", "-o", path],
                   input=data, check=True)


def segno_png(data, k, path):
    segno.make_qr(data, error="l", mode="byte", boost_error=False).save(path, kind="png", scale=k)


def qrcode_png(data, k, path):
    code = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_L, box_size=k)
    code.add_data(qrcode.util.QRData(data, mode=qrcode.util.MODE_8BIT_BYTE))
    code.make(fit=True)
    code.make_image().save(path)


def png_width(path):
    with open(path, "rb") as png:
        return int.from_bytes(png.read(24)[16:20], "big")


def symbol_modules(data, folder):
    """The symbol's side in modules, as libqrencode (the service's library) makes it."""
    path = os.path.join(folder, "symbol.png")
    qrencode_png(data, 1, 0, path)
    return png_width(path)


def peers(folder, sides):
    manifest, modules = [], []
    pictures = set(os.listdir(folder))
    for payload in PAYLOADS:
        data_path = os.path.join(folder, payload + ".bin")
        data = open(data_path, "rb").read()
        n = symbol_modules(data, folder)
        modules.append(f"{payload}\t{n}\n")
        for side in sides:
            for producer in OWN:
                if f"{producer}-{payload}-{side}.png" in pictures:
                    manifest.append(f"{producer}\t{folder}/{producer}-{payload}-{side}.png\t{data_path}\n")
            k = side // (n + 2 * PEER_QUIET)
            if k < 1:
                continue
            for peer, draw in (("qrencode", lambda path: qrencode_png(data, k, PEER_QUIET, path)),
                               ("segno", lambda path: segno_png(data, k, path)),
                               ("qrcode", lambda path: qrcode_png(data, k, path))):
                path = f"{folder}/{peer}-{payload}-{side}.png"
                draw(path)
                if png_width(path) != k * (n + 2 * PEER_QUIET):
                    sys.exit(f"{peer} drew {payload} {png_width(path)} px wide, not {k * (n + 2 * PEER_QUIET)}")
                manifest.append(f"{peer}\t{path}\t{data_path}\n")
    open(os.path.join(folder, "MANIFEST.tsv"), "w").writelines(manifest)
    open(os.path.join(folder, "modules.tsv"), "w").writelines(modules)


def rate(hits):
    ok, n = hits
    return ok / n if n else None


def cell(hits):
    return f"{100 * rate(hits):5.1f}" if hits[1] else "    -"


def below_peer(hits, producer, decoder):
    """The peers that read more than `producer` with `decoder`."""
    own = rate(hits[(producer, decoder)])
    return [p for p in PEERS if own is not None and rate(hits[(p, decoder)]) is not None
            and rate(hits[(p, decoder)]) > own]


def print_table(title, rows, producers, counts=None):
    """rows: (label, {(producer, decoder): [ok, n]}); an own producer gets '<' where a peer reads more with
    that decoder."""
    width = 9 * len(producers)
    print(title)
    print(f"{'':18} | " + " | ".join(f"{d:^{width}}" for d in DECODERS))
    print(f"{'':18} | " + " | ".join("".join(f"{p:>8} " for p in producers) for _ in DECODERS))
    for label, hits in rows:
        parts = []
        for d in DECODERS:
            parts.append("".join(f"{cell(hits[(p, d)]):>8}{'<' if p in OWN and below_peer(hits, p, d) else ' '}"
                                 for p in producers))
        print(f"{label:18} | " + " | ".join(parts) + (f"  {counts[label]}" if counts else ""))
    print()


def band(k):
    return "1 px" if k <= 1 else "2 px" if k == 2 else "3 px" if k == 3 else "4-5 px" if k <= 5 else \
        "6-9 px" if k <= 9 else "10+ px"


def table(folder, out_path, condition_order):
    modules = dict(line.split("\t") for line in open(os.path.join(folder, "modules.tsv")).read().splitlines())
    lines = open(out_path).read().splitlines()[1:]
    by_group = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    by_condition = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    by_band = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    by_payload = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    band_pictures = defaultdict(set)
    conditions, trials, present = set(), set(), set()
    for line in lines:
        producer, picture, condition, decoder, ok, n = line.split("\t")
        payload, side = picture[:-4].split("-")[1:]
        k = int(side) // (int(modules[payload]) + 2 * OUR_QUIET)
        trials.add(n)
        conditions.add(condition)
        present.add(producer)
        key = (producer, decoder)
        band_label = band(k)
        by_band[band_label][key][0] += int(ok)
        by_band[band_label][key][1] += int(n)
        band_pictures[band_label].add((payload, side))
        if k >= MIN_MODULE_PX:
            group = group_of(condition)
            for store, label in ((by_group, group), (by_condition, condition),
                                 (by_payload, (group, payload))):
                store[label][key][0] += int(ok)
                store[label][key][1] += int(n)
    producers = [p for p in OWN + PEERS if p in present]
    order = [c for c in condition_order if c in conditions]
    groups = [g for g in GROUPS if g in by_group]
    print_table(f"Reads in % by condition group, pooled over {', '.join(PAYLOADS)} at the sides that give our "
                f"picture modules of {MIN_MODULE_PX} px or more ({'/'.join(sorted(trials))} captures a picture "
                f"and condition); '<': a peer reads more", [(g, by_group[g]) for g in groups], producers)
    print_table("The same by condition", [(c, by_condition[c]) for c in order], producers)
    bands = ["1 px", "2 px", "3 px", "4-5 px", "6-9 px", "10+ px"]
    print_table("Reads in % by our module size (every condition and payload; pictures of that band on the right)",
                [(b, by_band[b]) for b in bands if b in by_band], producers,
                {b: f"{len(band_pictures[b])} payload x side" for b in bands})
    print("Where an own producer reads less than a peer by condition group: reads in % by payload")
    for g in groups:
        for own in (p for p in OWN if p in present):
            for d in DECODERS:
                if not below_peer(by_group[g], own, d):
                    continue
                print(f"  {g}, {d}: {own} below {', '.join(below_peer(by_group[g], own, d))}")
                for payload in PAYLOADS:
                    hits = by_payload[(g, payload)]
                    mark = " <" if below_peer(hits, own, d) else ""
                    print(f"    {payload:8} " + " ".join(f"{p} {cell(hits[(p, d)]).strip()}" for p in producers)
                          + mark)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "peers":
        peers(sys.argv[2], [int(s) for s in sys.argv[3:]])
    elif len(sys.argv) == 5 and sys.argv[1] == "table":
        table(sys.argv[2], sys.argv[3], sys.argv[4].split(","))
    else:
        sys.exit(__doc__)

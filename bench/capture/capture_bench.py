#!/usr/bin/python3
"""The capture benchmark's two halves around the simulation (run_capture.sh calls them).

  capture_bench.py peers FOLDER SIDE...   FOLDER holds <payload>.bin and ours-<payload>-<side>.png (capture_pictures);
                                          adds qrencode-, segno- and qrcode-<payload>-<side>.png and writes
                                          FOLDER/MANIFEST.tsv and FOLDER/modules.tsv (payload, symbol modules)
  capture_bench.py table FOLDER OUT.tsv CONDITIONS   the tables of the simulation's OUT.tsv, rows in the order
                                          of CONDITIONS (comma-separated)

Every peer draws the payload's exact bytes in byte mode at level L with its own default quiet zone (4 modules) and
the largest whole-pixel module that fits the side, k = floor(side / (modules + 8)); the picture is then centred on
white to exactly side x side, so that every producer is compared at the same file size. A side that gives a peer no
whole pixel a module gets no peer picture.
"""
import io, os, subprocess, sys
from collections import defaultdict
from PIL import Image
import qrcode, qrcode.util, segno

PAYLOADS = ["url", "card", "text300", "text672"]
PEERS = ["qrencode", "segno", "qrcode"]
PRODUCERS = ["ours"] + PEERS
DECODERS = ["zxing", "zbar"]
PEER_QUIET = 4
OUR_QUIET = 2  # the quiet zone our layout keeps, in modules
MIN_MODULE_PX = 3  # the pooled table counts the sides that give our picture modules this wide or wider


def qrencode_png(data, k, quiet, path):
    subprocess.run(["qrencode", "-l", "L", "-8", "-s", str(k), "-m", str(quiet), "-t", "PNG", "-o", path],
                   input=data, check=True)
    return Image.open(path)


def segno_png(data, k):
    out = io.BytesIO()
    segno.make_qr(data, error="l", mode="byte", boost_error=False).save(out, kind="png", scale=k)
    out.seek(0)
    return Image.open(out)


def qrcode_png(data, k):
    code = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_L, box_size=k)
    code.add_data(qrcode.util.QRData(data, mode=qrcode.util.MODE_8BIT_BYTE))
    code.make(fit=True)
    return code.make_image().get_image()


def symbol_modules(data, folder):
    """The symbol's side in modules, as libqrencode (the service's library) makes it."""
    return qrencode_png(data, 1, 0, os.path.join(folder, "symbol.png")).size[0]


def on_white(picture, side):
    page = Image.new("L", (side, side), 255)
    # qrencode's PNG is a palette with an alpha entry: flatten it on white as a viewer would
    flat = Image.alpha_composite(Image.new("RGBA", picture.size, "white"), picture.convert("RGBA")).convert("L")
    page.paste(flat, ((side - picture.size[0]) // 2, (side - picture.size[1]) // 2))
    return page


def peers(folder, sides):
    manifest, modules = [], []
    for payload in PAYLOADS:
        data_path = os.path.join(folder, payload + ".bin")
        data = open(data_path, "rb").read()
        n = symbol_modules(data, folder)
        modules.append(f"{payload}\t{n}\n")
        for side in sides:
            manifest.append(f"ours\t{folder}/ours-{payload}-{side}.png\t{data_path}\n")
            k = side // (n + 2 * PEER_QUIET)
            if k < 1:
                continue
            tmp = os.path.join(folder, "qrencode.tmp.png")
            for peer, draw in (("qrencode", lambda: qrencode_png(data, k, PEER_QUIET, tmp)),
                               ("segno", lambda: segno_png(data, k)), ("qrcode", lambda: qrcode_png(data, k))):
                picture = draw()
                if picture.size[0] != k * (n + 2 * PEER_QUIET):
                    sys.exit(f"{peer} drew {payload} {picture.size[0]} px wide, not {k * (n + 2 * PEER_QUIET)}")
                path = f"{folder}/{peer}-{payload}-{side}.png"
                on_white(picture, side).save(path)
                manifest.append(f"{peer}\t{path}\t{data_path}\n")
    open(os.path.join(folder, "MANIFEST.tsv"), "w").writelines(manifest)
    open(os.path.join(folder, "modules.tsv"), "w").writelines(modules)


def cell(hits):
    ok, n = hits
    return f"{100 * ok / n:5.1f}" if n else "    -"


def print_table(title, rows, counts):
    """rows: (label, {(producer, decoder): [ok, n]}); ours gets '<' where a peer reads more with that decoder."""
    print(title)
    print(f"{'':22} | " + " | ".join(f"{d:^35}" for d in DECODERS))
    print(f"{'':22} | " + " | ".join("".join(f"{p:>8} " for p in PRODUCERS) for _ in DECODERS))
    for label, hits in rows:
        parts = []
        for d in DECODERS:
            ours = hits[("ours", d)]
            below = ours[1] and any(hits[(p, d)][1] and hits[(p, d)][0] / hits[(p, d)][1] > ours[0] / ours[1]
                                    for p in PEERS)
            parts.append("".join(f"{cell(hits[(p, d)]):>8}{'<' if p == 'ours' and below else ' '}"
                                 for p in PRODUCERS))
        print(f"{label:22} | " + " | ".join(parts) + f"  {counts.get(label, '')}")
    print()


def band(k):
    return "1 px" if k <= 1 else "2 px" if k == 2 else "3 px" if k == 3 else "4-5 px" if k <= 5 else \
        "6-9 px" if k <= 9 else "10+ px"


def table(folder, out_path, condition_order):
    modules = dict(line.split("\t") for line in open(os.path.join(folder, "modules.tsv")).read().splitlines())
    lines = open(out_path).read().splitlines()[1:]
    by_condition = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    by_band = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    by_payload = defaultdict(lambda: defaultdict(lambda: [0, 0]))
    band_pictures = defaultdict(set)
    conditions, trials = set(), set()
    for line in lines:
        producer, picture, condition, decoder, ok, n = line.split("\t")
        payload, side = picture[:-4].split("-")[1:]
        k = int(side) // (int(modules[payload]) + 2 * OUR_QUIET)
        trials.add(n)
        conditions.add(condition)
        key = (producer, decoder)
        band_label = band(k)
        by_band[band_label][key][0] += int(ok)
        by_band[band_label][key][1] += int(n)
        band_pictures[band_label].add((payload, side))
        if k >= MIN_MODULE_PX:
            for store, label in ((by_condition, condition), (by_payload, (condition, decoder, payload))):
                store[label][key][0] += int(ok)
                store[label][key][1] += int(n)
    order = [c for c in condition_order if c in conditions]
    print_table(f"Reads in % by condition, pooled over {', '.join(PAYLOADS)} at the sides that give our picture "
                f"modules of {MIN_MODULE_PX} px or more ({'/'.join(sorted(trials))} captures a picture); "
                f"'<': a peer reads more", [(c, by_condition[c]) for c in order], {})
    bands = ["1 px", "2 px", "3 px", "4-5 px", "6-9 px", "10+ px"]
    print_table("Reads in % by our module size (every condition and payload; pictures of that band on the right)",
                [(b, by_band[b]) for b in bands if b in by_band],
                {b: f"{len(band_pictures[b])} payload x side" for b in bands})
    print("Where ours reads less than a peer (pooled table): successes/captures by payload, ours against the best peer")
    for c in order:
        for d in DECODERS:
            hits = by_condition[c]
            ours = hits[("ours", d)]
            best = max(PEERS, key=lambda p: hits[(p, d)][0] / hits[(p, d)][1] if hits[(p, d)][1] else -1)
            if not ours[1] or hits[(best, d)][0] * ours[1] <= ours[0] * hits[(best, d)][1]:
                continue
            per = [f"{p} {by_payload[(c, d, p)][('ours', d)][0]}/{by_payload[(c, d, p)][('ours', d)][1]}"
                   f" vs {by_payload[(c, d, p)][(best, d)][0]}/{by_payload[(c, d, p)][(best, d)][1]}"
                   for p in PAYLOADS]
            print(f"  {c} {d} ({best}): " + ", ".join(per))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "peers":
        peers(sys.argv[2], [int(s) for s in sys.argv[3:]])
    elif len(sys.argv) == 5 and sys.argv[1] == "table":
        table(sys.argv[2], sys.argv[3], sys.argv[4].split(","))
    else:
        sys.exit(__doc__)

#!/usr/bin/env python3
"""Scores one spoken sentence against its recording.

usage: score.py TEST.wav REF.wav [SYNC.txt LAB PHONES]
Prints the mel-cepstral distortion "MCD" in dB; with the sync records of the
spoken sentence (syc-wav --sync), its label file and the phone map a line of
FIELDS (below). Both WAVs are 16 kHz 16-bit mono with a 44-byte header.

Both signals are cut to their speech the same way: leading and trailing 5 ms
frames whose energy (dB, 25 ms window) lies more than TRIM_DB under the
signal's own loudest frame are dropped; every frame in between counts.
"""
import difflib
import math
import os
import struct
import subprocess
import sys
import tempfile

ORDER = 24
HOP = 80                 # 5 ms frames at 16 kHz
WIN = 400                # 25 ms analysis window
RATE = 16000
TRIM_DB = 35             # speech starts and ends within this of the loudest frame
SILENCE_DB = 10          # 1 ms level of a dropout (an RMS of 3)
MCD_K = 10 / math.log(10) * math.sqrt(2)
FIELDS = ("mcd mae_ms rmse_ms matched speech f0_corr f0_cents pauses_ours pauses_lab pauses_hit "
          "dropouts join_excess_sum joins")


def samples(wav):
    with open(wav, "rb") as f:
        pcm = f.read()[44:]
    return pcm, struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])


def features(pcm):
    """Mel-cepstra c0..c24 per 5 ms frame, from SPTK; frame k is centred on sample k * HOP."""
    chain = ("sptk x2x +sf | sptk frame -l %d -p %d | sptk window -l %d -L 512 -w 1 | "
             "sptk mcep -l 512 -m 24 -a 0.42 -e 1e-6" % (WIN, HOP, WIN))
    out = subprocess.run(chain, shell=True, input=pcm, stdout=subprocess.PIPE, check=True).stdout
    n = len(out) // (4 * (ORDER + 1))
    flat = struct.unpack("<%df" % (n * (ORDER + 1)), out[:n * 4 * (ORDER + 1)])
    return [flat[i * (ORDER + 1):(i + 1) * (ORDER + 1)] for i in range(n)]


def f0_track(pcm, frames):
    """F0 in Hz per 5 ms frame (RAPT), 0 where unvoiced; as many values as frames."""
    chain = "sptk x2x +sf | sptk pitch -a 0 -s 16 -p %d -L 60 -H 400 -o 1" % HOP
    out = subprocess.run(chain, shell=True, input=pcm, stdout=subprocess.PIPE, check=True).stdout
    f0 = list(struct.unpack("<%df" % (len(out) // 4), out))
    return (f0 + [0.0] * frames)[:frames]


def energies(x, frames):
    """Frame energies in dB (mean square over a 25 ms window centred on the frame)."""
    sq = [0]
    for v in x:
        sq.append(sq[-1] + v * v)
    out = []
    for k in range(frames):
        a, b = max(0, k * HOP - WIN // 2), min(len(x), k * HOP + WIN // 2)
        out.append(10 * math.log10((sq[b] - sq[a]) / max(1, b - a) + 1))
    return out


def speech_span(energy):
    """First and one past the last frame of speech."""
    top = max(energy)
    keep = [i for i, e in enumerate(energy) if e >= top - TRIM_DB]
    return keep[0], keep[-1] + 1


def distance(a, b):
    return MCD_K * math.sqrt(sum((p - q) ** 2 for p, q in zip(a[1:], b[1:])))


def write(frames, path):
    with open(path, "wb") as f:
        for fr in frames:
            f.write(struct.pack("<%df" % ORDER, *fr[1:]))


def dtw_path(test, ref):
    """Pairs (test frame, ref frame) of the DTW path over c1..c24; steps right, up and diagonal,
    so a path exists whatever the lengths."""
    with tempfile.TemporaryDirectory() as d:
        t, r, v = (os.path.join(d, x) for x in ("t", "r", "v"))
        write(test, t)
        write(ref, r)
        subprocess.run(["sptk", "dtw", "-l", str(ORDER), "-p", "2", "-v", v, r, t], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(v, "rb") as f:
            raw = f.read()
    flat = struct.unpack("<%di" % (len(raw) // 4), raw)
    return [(flat[i], flat[i + 1]) for i in range(0, len(flat) - 1, 2)
            if flat[i] < len(test) and flat[i + 1] < len(ref)]


class Signal:
    def __init__(self, wav):
        pcm, self.x = samples(wav)
        self.mcep = features(pcm)
        n = len(self.mcep)
        self.energy = energies(self.x, n)
        self.f0 = f0_track(pcm, n)
        self.start, self.end = speech_span(self.energy)


def align(test, ref):
    """The DTW path between the speech of both, as whole-signal frame indices."""
    path = dtw_path(test.mcep[test.start:test.end], ref.mcep[ref.start:ref.end])
    return [(ti + test.start, ri + ref.start) for ti, ri in path]


def mcd(test, ref, path):
    if not path:
        return float("nan")
    return sum(distance(test.mcep[ti], ref.mcep[ri]) for ti, ri in path) / len(path)


def f0_figures(test, ref, path):
    """Correlation of the two contours (semitones) over the aligned frames voiced in both, and the
    mean difference in cents."""
    pairs = [(12 * math.log2(test.f0[ti]), 12 * math.log2(ref.f0[ri])) for ti, ri in path
             if test.f0[ti] > 0 and ref.f0[ri] > 0]
    if len(pairs) < 10:
        return float("nan"), float("nan")
    n = len(pairs)
    mt, mr = sum(a for a, _ in pairs) / n, sum(b for _, b in pairs) / n
    st = math.sqrt(sum((a - mt) ** 2 for a, _ in pairs))
    sr = math.sqrt(sum((b - mr) ** 2 for _, b in pairs))
    corr = sum((a - mt) * (b - mr) for a, b in pairs) / (st * sr) if st > 0 and sr > 0 else float("nan")
    return corr, 100 * (mt - mr)


def read_phone_classes(phones):
    code, cls = {}, {}
    with open(phones, encoding="utf-8") as f:
        for line in f:
            w = line.split("//")[0].split()
            if len(w) == 11:
                code[w[0]] = w[1]
                cls[w[1]] = w[3]
    return code, cls


def read_sync(sync):
    """Phones of the spoken sentence: (code, start sample, length in samples)."""
    out, at = [], 0
    with open(sync) as f:
        for line in f:
            w = line.split()
            if len(w) == 3:
                out.append((w[1], at, int(w[2])))
                at += int(w[2])
    return out


def read_lab(lab, code):
    """Phones of the recording: (code, start sample, length in samples); "#" for a pause."""
    out, prev = [], 0.0
    with open(lab, encoding="utf-8") as f:
        for line in f:
            w = line.split()
            if len(w) != 3:
                continue
            end = float(w[0])
            c = "#" if w[2] == "pau" else code.get(w[2], w[2])
            out.append((c, int(prev * RATE), int((end - prev) * RATE)))
            prev = end
    return out


def inner_pauses(phones):
    """Number of sounding phones before each pause between two sounding phones (runs count once)."""
    out, count, gap = [], 0, False
    for c, _, n in phones:
        if c == "#":
            gap = gap or n > 0
            continue
        if gap and count > 0:
            out.append(count)
        gap = False
        count += 1
    return out


def sounding(phones):
    return [p for p in phones if p[0] != "#"]


def durations(spoken, recorded, blocks):
    errors = []
    for block in blocks:
        for k in range(block.size):
            errors.append((spoken[block.a + k][2] - recorded[block.b + k][2]) / 16.0)
    mae = sum(abs(e) for e in errors) / len(errors) if errors else float("nan")
    rmse = math.sqrt(sum(e * e for e in errors) / len(errors)) if errors else float("nan")
    share = len(errors) / len(recorded) if recorded else 0.0
    total = sum(p[2] for p in recorded)
    ratio = sum(p[2] for p in spoken) / total if total else float("nan")
    return mae, rmse, share, ratio


def place_blocks(a, b):
    """Matching blocks of two sounding-phone lists for carrying places over: phones compared without
    the figure that codes a vowel's stress or reduction (a1, a0 and a3 are all a). Matched on the full
    codes, where the two readings grade many vowels differently, a stray match of two phones a dozen
    phones away can anchor a place several phones off although the phones before it correspond one
    to one."""
    def bare(code):
        return code.rstrip("0123456789")
    return difflib.SequenceMatcher(None, [bare(p[0]) for p in a], [bare(p[0]) for p in b],
                                   autojunk=False).get_matching_blocks()


def pause_hits(ours, theirs, blocks):
    """Pauses of ours that the speaker made at the same place (one phone off allowed), matched one to
    one. A place is the count of sounding phones before the pause, carried over to the recording
    through the matched phones (blocks from place_blocks)."""
    anchors = [(b.a + k, b.b + k) for b in blocks for k in range(b.size)]

    def carry(i):
        before = [a for a in anchors if a[0] < i]
        after = [a for a in anchors if a[0] >= i]
        if after and after[0][0] == i:
            return after[0][1]
        if before:
            return before[-1][1] + 1
        return after[0][1] - (after[0][0] - i) if after else i

    free = list(theirs)
    hits = 0
    for i in ours:
        j = carry(i)
        near = [t for t in free if abs(t - j) <= 1]
        if near:
            free.remove(min(near, key=lambda t: abs(t - j)))
            hits += 1
    return hits


def dropouts(signal, phones, cls):
    """Stretches of near-silence inside loud vowels and sonorants: runs of at least 2 ms whose
    1 ms level lies under SILENCE_DB (the recordings' noise floor stays above it) and 30 dB under
    the phone's loud 1 ms level (its 90th percentile), 15 ms or more from the phone's edges (where labels and closures
    leave quiet stretches of their own)."""
    x = signal.x
    top = max(signal.energy)
    count = 0
    for c, start, n in phones:
        if cls.get(c) not in ("OR", "FR", "HI", "NA", "LI", "SV") or n < 640:
            continue
        levels = []
        for a in range(start + 240, min(start + n - 240, len(x)) - 15, 16):
            levels.append(10 * math.log10(sum(v * v for v in x[a:a + 16]) / 16 + 1))
        if not levels:
            continue
        mid = sorted(levels)[len(levels) * 9 // 10]
        if mid < top - 25:
            continue
        run = 0
        for lv in levels + [mid]:
            if lv < min(SILENCE_DB, mid - 30):
                run += 1
                continue
            if run >= 2:
                count += 1
            run = 0
    return count


# Where in a phone the two diphones meet: closures before their release, else the middle.
JOIN_AT = {"PS": 0.35, "PV": 0.35}


def join_distances(signal, phones, cls):
    """Spectral change (dB) across the meeting point of each phone, frames 10 ms either side, by phone:
    only phones with sounding neighbours on both sides (where the spoken sentence joins two diphones)."""
    out = []
    for k in range(1, len(phones) - 1):
        c, start, n = phones[k]
        if c == "#" or phones[k - 1][0] == "#" or phones[k + 1][0] == "#" or n < 160:
            continue
        f = 0.25 if c in ("c", "ch") else JOIN_AT.get(cls.get(c), 0.5)
        at = (start + int(f * n)) / HOP
        a, b = int(round(at)) - 2, int(round(at)) + 2
        if a < 0 or b >= len(signal.mcep):
            continue
        out.append((c, distance(signal.mcep[a], signal.mcep[b])))
    return out


def join_excess(test, ref, spoken, recorded, cls):
    """Sum and count of the spectral change at our joins above the change at the same place of the
    same phone in the recording (its mean over the recording's phones of that code)."""
    natural = {}
    for c, d in join_distances(ref, recorded, cls):
        natural.setdefault(c, []).append(d)
    total, count = 0.0, 0
    for c, d in join_distances(test, spoken, cls):
        if c in natural:
            total += d - sum(natural[c]) / len(natural[c])
            count += 1
    return total, count


def main():
    if len(sys.argv) not in (3, 6):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    test, ref = Signal(sys.argv[1]), Signal(sys.argv[2])
    path = align(test, ref)
    value = mcd(test, ref, path)
    if len(sys.argv) == 3:
        print("%.2f" % value)
        return 0
    code, cls = read_phone_classes(sys.argv[5])
    spoken, recorded = read_sync(sys.argv[3]), read_lab(sys.argv[4], code)
    a, b = sounding(spoken), sounding(recorded)
    blocks = difflib.SequenceMatcher(None, [p[0] for p in a], [p[0] for p in b],
                                     autojunk=False).get_matching_blocks()
    mae, rmse, share, ratio = durations(a, b, blocks)
    corr, cents = f0_figures(test, ref, path)
    ours, theirs = inner_pauses(spoken), inner_pauses(recorded)
    hits = pause_hits(ours, theirs, place_blocks(a, b))
    drops = dropouts(test, spoken, cls)
    jsum, jn = join_excess(test, ref, spoken, recorded, cls)
    print("%.2f %.1f %.1f %.2f %.2f %.3f %.0f %d %d %d %d %.2f %d" %
          (value, mae, rmse, share, ratio, corr, cents, len(ours), len(theirs), hits, drops, jsum, jn))
    return 0


if __name__ == "__main__":
    sys.exit(main())

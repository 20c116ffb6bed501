#!/usr/bin/env python3
"""Scores one spoken sentence against its recording.

usage: score.py TEST.wav REF.wav [SYNC.txt LAB PHONES]
Prints "MCD" in dB, and with the sync records of the spoken sentence
(syc-wav --sync), its label file and the phone map also the duration error:
"MCD MAE_ms RMSE_ms matched_share speech_ratio". Both WAVs are 16 kHz
16-bit mono with a 44-byte header.
"""
import difflib
import math
import os
import struct
import subprocess
import sys
import tempfile

ORDER = 24
DB = 20 / math.log(10)  # c0 is a natural-log amplitude


def features(wav):
    """Mel-cepstra c0..c24 per 5 ms frame, from SPTK."""
    with open(wav, "rb") as f:
        pcm = f.read()[44:]
    chain = ("sptk x2x +sf | sptk frame -l 400 -p 80 | sptk window -l 400 -L 512 -w 1 | "
             "sptk mcep -l 512 -m 24 -a 0.42 -e 1e-6")
    out = subprocess.run(chain, shell=True, input=pcm, stdout=subprocess.PIPE, check=True).stdout
    n = len(out) // (4 * (ORDER + 1))
    flat = struct.unpack("<%df" % (n * (ORDER + 1)), out[:n * 4 * (ORDER + 1)])
    return [flat[i * (ORDER + 1):(i + 1) * (ORDER + 1)] for i in range(n)]


def trim(frames):
    """Drops leading and trailing frames whose c0 is over 6 dB under its maximum."""
    top = max(f[0] for f in frames)
    keep = [i for i, f in enumerate(frames) if (top - f[0]) * DB <= 6]
    return frames[keep[0]:keep[-1] + 1] if keep else frames


def write(frames, path):
    with open(path, "wb") as f:
        for fr in frames:
            f.write(struct.pack("<%df" % ORDER, *fr[1:]))


def mcd(test, ref):
    test, ref = trim(test), trim(ref)
    with tempfile.TemporaryDirectory() as d:
        t, r, v = (os.path.join(d, x) for x in ("t", "r", "v"))
        write(test, t)
        write(ref, r)
        # SPTK's dtw finds no path when the local constraint cannot reach the
        # end; the sentence then has no MCD ("nan"), which the means skip.
        if subprocess.run(["sptk", "dtw", "-l", str(ORDER), "-v", v, r, t], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            return float("nan")
        with open(v, "rb") as f:
            raw = f.read()
    path = struct.unpack("<%di" % (len(raw) // 4), raw)
    top = max(f[0] for f in ref)
    total, count = 0.0, 0
    for i in range(0, len(path) - 1, 2):
        ti, ri = path[i], path[i + 1]
        if ti >= len(test) or ri >= len(ref) or (top - ref[ri][0]) * DB > 4:
            continue
        d2 = sum((a - b) ** 2 for a, b in zip(test[ti][1:], ref[ri][1:]))
        total += (10 / math.log(10)) * math.sqrt(2 * d2)
        count += 1
    return total / count if count else float("nan")


def durations(sync, lab, phones):
    code = {}
    with open(phones, encoding="utf-8") as f:
        for line in f:
            w = line.split("//")[0].split()
            if len(w) == 11:
                code[w[0]] = w[1]
    spoken = []
    with open(sync) as f:
        for line in f:
            w = line.split()
            if len(w) == 3 and w[1] != "#":
                spoken.append((w[1], int(w[2]) / 16.0))
    recorded, prev = [], None
    with open(lab, encoding="utf-8") as f:
        for line in f:
            w = line.split()
            if len(w) != 3:
                continue
            end = float(w[0]) * 1000
            if prev is not None and w[2] != "pau":
                recorded.append((code.get(w[2], w[2]), end - prev))
            prev = end
    m = difflib.SequenceMatcher(None, [c for c, _ in spoken], [c for c, _ in recorded], autojunk=False)
    errors = []
    for block in m.get_matching_blocks():
        for k in range(block.size):
            errors.append(spoken[block.a + k][1] - recorded[block.b + k][1])
    mae = sum(abs(e) for e in errors) / len(errors) if errors else float("nan")
    rmse = math.sqrt(sum(e * e for e in errors) / len(errors)) if errors else float("nan")
    share = len(errors) / len(recorded) if recorded else 0.0
    ratio = sum(d for _, d in spoken) / sum(d for _, d in recorded) if recorded else float("nan")
    return mae, rmse, share, ratio


def main():
    if len(sys.argv) not in (3, 6):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    value = mcd(features(sys.argv[1]), features(sys.argv[2]))
    if len(sys.argv) == 3:
        print("%.2f" % value)
        return 0
    mae, rmse, share, ratio = durations(*sys.argv[3:6])
    print("%.2f %.1f %.1f %.2f %.2f" % (value, mae, rmse, share, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs one engine and times its output as it comes.

usage: measure.py FORMAT RATE OUT -- COMMAND...
FORMAT is how the engine writes audio on standard output: "raw" (16-bit
samples), "wav" (a WAV header, then samples) or "syc" (a binary item stream,
the samples in SYC_SIG items and SYC_SIL silences of some milliseconds,
counted as syc-wav writes them); "null" sends standard output to /dev/null
and times the run alone. RATE is the sample rate of raw output. The output
goes to OUT through a pipe. Prints one line: wall s, audio s, first audio
from the start (ms), first audio after the kernel's EXECUTION line on
standard error (ms, "-" without it).
"""
import os
import selectors
import struct
import subprocess
import sys
import time

SYC_SIL = 43
SYC_SIG = 50
SYC_C_SIG = 51


def main():
    fmt, rate, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    command = sys.argv[sys.argv.index("--") + 1:]
    start = time.monotonic()
    if fmt == "null":
        status = subprocess.call(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("%.3f 0 - -" % (time.monotonic() - start))
        return status
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout, selectors.EVENT_READ, "out")
    sel.register(proc.stderr, selectors.EVENT_READ, "err")
    data = bytearray()
    err = bytearray()
    first = None
    execution = None
    parsed = 0          # bytes of the item stream read as items
    samples = 0
    open_streams = 2
    while open_streams:
        for key, _ in sel.select():
            chunk = os.read(key.fileobj.fileno(), 1 << 16)
            now = time.monotonic()
            if not chunk:
                sel.unregister(key.fileobj)
                open_streams -= 1
                continue
            if key.data == "err":
                err += chunk
                if execution is None and b"EXECUTION" in err:
                    execution = now
                continue
            data += chunk
            if fmt == "raw" and first is None:
                first = now
            elif fmt == "wav" and first is None and len(data) > 44:
                first = now
            elif fmt == "syc":
                while len(data) - parsed >= 4:
                    kind, length = struct.unpack_from("<Hh", data, parsed)
                    size = 8 if length == 0 else 4 + max(length, 0)
                    if len(data) - parsed < size:
                        break
                    if kind == SYC_SIG:
                        samples += length // 2
                        if first is None:
                            first = now
                    elif kind == SYC_SIL and length == 0:
                        samples += rate * struct.unpack_from("<I", data, parsed + 4)[0] // 1000
                    elif kind == SYC_C_SIG and length >= 4:
                        rate = struct.unpack_from("<I", data, parsed + 4)[0] or rate
                    parsed += size
    status = proc.wait()
    wall = time.monotonic() - start
    with open(out, "wb") as f:
        f.write(data)
    sys.stderr.buffer.write(err if status else b"")
    if fmt == "raw":
        samples = len(data) // 2
    elif fmt == "wav":
        if len(data) >= 44:
            rate = struct.unpack_from("<I", data, 24)[0]
        samples = max(len(data) - 44, 0) // 2
    audio = samples / rate if rate else 0.0
    ms = lambda t: "%.1f" % ((t - start) * 1000) if t is not None else "-"
    after = "%.1f" % ((first - execution) * 1000) if first is not None and execution is not None else "-"
    print("%.3f %.3f %s %s" % (wall, audio, ms(first), after))
    return status


if __name__ == "__main__":
    sys.exit(main())

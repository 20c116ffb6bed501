#!/usr/bin/env bash
# Concatenates the diphones for the phones of a held-out sentence (from its
# label file, pauses at their labelled lengths) and compares the result with
# the recording: the duration within 15%, no sample clipped.
# usage: concat_test.sh RUSVOICE VOICE.dsc PHONEMAP CORPUS NUMBER
set -euo pipefail
tool="$1"; voice="$2"; map="$3"; corpus="$4"; n="$5"
if [ $((n % 10)) -ne 0 ]; then echo "concat_test: $n is not a held-out sentence" >&2; exit 1; fi
id=$(printf 'ru_%04d' "$n")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# label -> code from the phone map; pauses get their lengths in ms
phones=$(awk '
  FNR == NR { sub(/\/\/.*/, ""); if (NF == 11) code[$1] = $2; next }
  FNR == 1 { next }
  NF == 3 {
    if (!($3 in code)) { print "unknown label " $3 > "/dev/stderr"; exit 1 }
    c = code[$3]
    if (c == "#") c = c ":" int(($1 - prev) * 1000 + 0.5)
    printf "%s ", c; prev = $1
  }' "$map" "$corpus/lab/$id.lab")
"$tool" concat "$voice" "$phones" -o "$work/out.wav"
samples() { echo $(( ($(stat -c %s "$1") - 44) / 2 )); }
rate_of() { od -An -tu4 -j24 -N4 "$1" | tr -d ' '; }
rec=$(samples "$corpus/wav/$id.wav"); rec_rate=$(rate_of "$corpus/wav/$id.wav")
out=$(samples "$work/out.wav"); out_rate=$(rate_of "$work/out.wav")
peak=$(tail -c +45 "$work/out.wav" | od -An -v -td2 -w2 | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
awk -v r="$rec" -v rr="$rec_rate" -v o="$out" -v orr="$out_rate" -v p="$peak" -v id="$id" 'BEGIN {
  tr = r / rr; to = o / orr; dev = (to - tr) / tr
  printf "concat_test: %s recorded %.3f s, concatenated %.3f s (%+.1f%%), peak %d\n", id, tr, to, 100 * dev, p
  if (dev > 0.15 || dev < -0.15) { print "concat_test: duration off by more than 15%"; exit 1 }
  if (p >= 32767) { print "concat_test: clipped samples"; exit 1 }
}'

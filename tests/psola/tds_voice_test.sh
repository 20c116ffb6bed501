#!/usr/bin/env bash
# Synthesises a held-out sentence on a built voice: the phones of its label
# file at their labelled lengths and a flat pitch go through `rusvoice
# items`, "rgl tds" and syc-wav. The WAV's length is within 2% of the
# lengths, no sample is clipped, the median F0 of SPTK's tracker is within 3%
# of the pitch asked (the voice's medium pitch, then 179 Hz), and a run from
# a saved base gives the same WAV.
# usage: tds_voice_test.sh DIVI32 RUSVOICE SYCWAV VOICE.dsc PHONEMAP CORPUS NUMBER
set -euo pipefail
divi32="$1"; rusvoice="$2"; sycwav="$3"; voice="$4"; map="$5"; corpus="$6"; n="$7"
if ! command -v sptk >/dev/null; then echo "tds_voice_test: sptk is not installed (scripts/setup)" >&2; exit 1; fi
id=$(printf 'ru_%04d' "$n")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$voice" "$work/"
dsc="$work/$(basename "$voice")"
for ext in .dsc.pho .seg .ana .axm .sub; do
  f="${voice%.dsc}$ext"; [ -e "$f" ] && ln -s "$f" "$work/$(basename "$f")"
done
# Descriptor lines 4 to 7: lowest, medium, highest pitch, speed; the rate.
pitch=$(sed -n 4,6p "$voice" | tr '\n' ' ')
speed=$(sed -n 7p "$voice")
medium=$(sed -n 5p "$voice")
rate=$(awk 'NR > 7 && $1 ~ /^[0-9]+$/ && $1 >= 8000 { print $1; exit }' "$voice")
echo "V1 ru.RUS.cp1251 - m $pitch $speed $speed 0 dia - $(basename "$voice") l16" > "$work/voix.dsc"
printf 'IN\ni/o syc in.syc\nSYN\nmdl rgl tds\nvox V1\nOUT\ni/o syc out.syc\n' > "$work/canaux.dsc"
# label -> code:ms from the phone map
phones() {
  awk -v hz="$1" '
    FNR == NR { sub(/\/\/.*/, ""); if (NF == 11) code[$1] = $2; next }
    FNR == 1 { next }
    NF == 3 {
      if (!($3 in code)) { print "unknown label " $3 > "/dev/stderr"; exit 1 }
      ms = int(($1 - prev) * 1000 + 0.5); prev = $1
      if (ms < 1) next
      printf "%s:%d%s ", code[$3], ms, (code[$3] == "#" || hz == "") ? "" : ":" hz
    }' "$map" "$corpus/lab/$id.lab"
}
total_ms=$(phones "" | tr ' ' '\n' | awk -F: 'NF >= 2 { s += $2 } END { print s }')
samples() { echo $(( ($(stat -c %s "$1") - 44) / 2 )); }
check() {  # name, pitch asked
  local wav="$work/$1.wav" asked="$2"
  local out; out=$(samples "$wav")
  local peak; peak=$(tail -c +45 "$wav" | od -An -v -td2 -w2 | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
  local k=$((rate / 1000)) shift=$((rate / 200))
  local f0; f0=$(tail -c +45 "$wav" | sptk x2x +sf | sptk pitch -a 0 -s $k -p $shift -L 60 -H 400 -o 1 |
    sptk x2x +fa | awk '$1 > 0' | sort -g | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }')
  awk -v o="$out" -v r="$rate" -v ms="$total_ms" -v p="$peak" -v f="$f0" -v a="$asked" -v name="$1" 'BEGIN {
    t = o / r; want = ms / 1000; dev = (t - want) / want; fd = (f - a) / a
    printf "tds_voice_test: %s %.3f s for %.3f s (%+.1f%%), peak %d, median F0 %.1f Hz for %d (%+.1f%%)\n", name, t, want, 100 * dev, p, f, a, 100 * fd
    bad = 0
    if (dev > 0.02 || dev < -0.02) { print "tds_voice_test: length off by more than 2%"; bad = 1 }
    if (p >= 32767) { print "tds_voice_test: clipped samples"; bad = 1 }
    if (fd > 0.03 || fd < -0.03) { print "tds_voice_test: F0 off by more than 3%"; bad = 1 }
    exit bad
  }'
}
cd "$work"
run() {  # name, pitch ("" for the voice's), extra divi32 options
  "$rusvoice" items "$dsc" "$(phones "$2")" -o in.syc
  "$divi32" /v voix.dsc /c canaux.dsc /e err.txt ${3:-} || { cat err.txt >&2; exit 1; }
  "$sycwav" out.syc "$1.wav"
}
run medium ""
check medium "$medium"
run high 179
check high 179
run saved "" "/s base.dat"
"$divi32" /d base.dat /e err.txt || { cat err.txt >&2; exit 1; }
"$sycwav" out.syc fromsaved.wav
cmp medium.wav fromsaved.wav || { echo "tds_voice_test: the run from a saved base differs"; exit 1; }
echo "tds_voice_test: $id on $(basename "$voice") passes"

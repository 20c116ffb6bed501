#!/usr/bin/env bash
# Speaks held-out sentences on a linear voice and on its transform-coded
# form: the phones of each label file at their labelled lengths go through
# `rusvoice items`, "rgl tds" and syc-wav on both voices. Every item but the
# signal must be the same on both (the synchronisation records, silences,
# signal headers), and the mean mel-cepstral distance between the two
# renderings (SPTK mcep, c1-c24, alpha 0.42, 25 ms frames every 5 ms, frame
# by frame) is printed and must stay below LIMIT dB.
# usage: tds_coded_test.sh DIVI32 RUSVOICE SYCWAV SYCDUMP LINEAR.dsc CODED.dsc PHONEMAP CORPUS LIMIT NUMBER...
set -euo pipefail
divi32="$1"; rusvoice="$2"; sycwav="$3"; sycdump="$4"; linear="$5"; coded="$6"; map="$7"; corpus="$8"; limit="$9"
shift 9
if ! command -v sptk >/dev/null; then echo "tds_coded_test: sptk is not installed (scripts/setup)" >&2; exit 1; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rate=$(awk 'NR > 7 && $1 ~ /^[0-9]+$/ && $1 >= 8000 { print $1; exit }' "$linear")
frame=$((rate / 40)); step=$((rate / 200)); fft=$((rate == 16000 ? 512 : 256))
# the voice's files beside a voice line and a channel through "rgl tds"
setup() {  # folder, descriptor
  mkdir -p "$1"
  local base="${2%.dsc}"
  for f in "$base".*; do ln -s "$f" "$1/$(basename "$f")"; done
  local pitch speed
  pitch=$(sed -n 4,6p "$2" | tr '\n' ' '); speed=$(sed -n 7p "$2")
  echo "V1 ru.RUS.cp1251 - m $pitch $speed $speed 0 dia - $(basename "$2") l16" > "$1/voix.dsc"
  printf 'IN\ni/o syc in.syc\nSYN\nmdl rgl tds\nvox V1\nOUT\ni/o syc out.syc\n' > "$1/canaux.dsc"
}
setup "$work/lin" "$linear"
setup "$work/cod" "$coded"
mcep() { tail -c +45 "$1" | sptk x2x +sf | sptk frame -l $frame -p $step | sptk window -l $frame -L $fft |
  sptk mcep -l $fft -m 24 -a 0.42 -e 1 | sptk x2x +fa25; }
sum=0; frames=0
for n in "$@"; do
  id=$(printf 'ru_%04d' "$n")
  phones=$(awk '
    FNR == NR { sub(/\/\/.*/, ""); if (NF == 11) code[$1] = $2; next }
    FNR == 1 { next }
    NF == 3 {
      if (!($3 in code)) { print "unknown label " $3 > "/dev/stderr"; exit 1 }
      ms = int(($1 - prev) * 1000 + 0.5); prev = $1
      if (ms >= 1) printf "%s:%d ", code[$3], ms
    }' "$map" "$corpus/lab/$id.lab")
  for v in lin cod; do
    dsc=$(basename "$linear"); [ $v = cod ] && dsc=$(basename "$coded")
    (cd "$work/$v" && "$rusvoice" items "$dsc" "$phones" -o in.syc >/dev/null &&
      { "$divi32" /v voix.dsc /c canaux.dsc /e err.txt || { cat err.txt >&2; exit 1; }; } &&
      "$sycwav" out.syc out.wav && "$sycdump" out.syc | grep -v '^SYC_SIG ' > items.txt)
  done
  if ! cmp -s "$work/lin/items.txt" "$work/cod/items.txt"; then
    echo "tds_coded_test: $id: the items other than the signal differ" >&2
    diff "$work/lin/items.txt" "$work/cod/items.txt" | head -5 >&2
    exit 1
  fi
  read -r s f < <(paste -d' ' <(mcep "$work/lin/out.wav") <(mcep "$work/cod/out.wav") | awk '
    { d = 0; for (i = 2; i <= 25; ++i) { e = $i - $(i + 25); d += e * e } s += 10 / log(10) * sqrt(2 * d); n++ }
    END { printf "%.6f %d\n", s, n }')
  sum=$(awk -v a="$sum" -v b="$s" 'BEGIN { print a + b }'); frames=$((frames + f))
done
awk -v s="$sum" -v n="$frames" -v l="$limit" -v c="$(basename "$coded")" -v k="$#" 'BEGIN {
  m = n ? s / n : 0
  printf "tds_coded_test: %d sentences on %s, same items; mean mel-cepstral distance %.2f dB over %d frames\n", k, c, m, n
  if (n == 0 || m > l) { print "tds_coded_test: distance above " l " dB"; exit 1 }
}'

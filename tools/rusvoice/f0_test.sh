#!/usr/bin/env bash
# Compares the F0 implied by the voice builder's pitch marks with the F0 of an
# independent tracker (SPTK's RAPT) on held-out sentences of the corpus.
# usage: f0_test.sh RUSVOICE CORPUS [NUMBER...]
# Passes when, over the frames that both call voiced, at least 90% of the
# mark F0 values lie within 5% of the tracker's.
set -euo pipefail
tool="$1"; corpus="$2"; shift 2
numbers=("$@")
if [ ${#numbers[@]} -eq 0 ]; then
  # every held-out sentence the corpus has
  for f in "$corpus"/wav/ru_*0.wav; do b=${f##*/ru_}; numbers+=($((10#${b%.wav}))); done
fi
if ! command -v sptk >/dev/null; then echo "f0_test: sptk is not installed" >&2; exit 1; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rate=16000
shift_samples=80
pitch() { sptk pitch -a 0 -s 16 -p $shift_samples -L 60 -H 300 -o 1 "$@"; }

# Where the tracker's frame k is centred: k * shift plus an offset, found on
# a synthetic tone whose F0 glides from 100 to 200 Hz and back.
awk -v rate=$rate 'BEGIN {
  pi = atan2(0, -1); ph = 0
  for (i = 0; i < 2 * rate; i++) {
    t = i / rate; f = t < 1 ? 100 + 100 * t : 300 - 100 * t; ph += f / rate
    s = 0; for (k = 1; k < 15; k++) s += cos(2 * pi * k * ph) / k
    print 3000 * s
  } }' | sptk x2x +af > "$work/glide.f"
pitch "$work/glide.f" | sptk x2x +fa > "$work/glide.rapt"
offset=$(for off in 0 40 80 120 160; do
  awk -v off=$off -v shift=$shift_samples -v rate=$rate '{
    t = ((NR - 1) * shift + off) / rate
    if ($1 <= 0 || t < 0.1 || t > 1.9 || (t > 0.9 && t < 1.1)) next
    f = t < 1 ? 100 + 100 * t : 300 - 100 * t; e += ($1 - f) ^ 2; n++
  } END { if (n) printf "%.4f %d\n", sqrt(e / n), off }' "$work/glide.rapt"
done | sort -g | head -1 | cut -d' ' -f2)
for n in "${numbers[@]}"; do
  if [ $((n % 10)) -ne 0 ]; then echo "f0_test: $n is not a held-out sentence" >&2; exit 1; fi
  id=$(printf 'ru_%04d' "$n")
  wav="$corpus/wav/$id.wav"
  if [ "$(dd if="$wav" bs=1 skip=36 count=4 2>/dev/null)" != "data" ]; then
    echo "f0_test: $wav: unexpected header" >&2; exit 1
  fi
  tail -c +45 "$wav" | sptk x2x +sf > "$work/$id.f"
  pitch "$work/$id.f" | sptk x2x +fa > "$work/$id.rapt"
  "$tool" marks "$corpus" "$n" > "$work/$id.marks"
  awk -v rate=$rate -v shift=$shift_samples -v off="$offset" '
    FNR == NR { pos[m] = $1; voi[m] = $2; m++; next }
    {
      t = (FNR - 1) * shift + off
      while (j + 1 < m && pos[j + 1] <= t) j++
      if (j + 1 >= m || pos[j] > t) next
      if ($1 <= 0 || !voi[j]) next
      f = rate / (pos[j + 1] - pos[j])
      d = (f - $1) / $1; if (d < 0) d = -d
      print d
    }' "$work/$id.marks" "$work/$id.rapt" > "$work/$id.dev"
done
cat "$work"/*.dev | sort -g > "$work/all.dev"
total=$(wc -l < "$work/all.dev")
if [ "$total" -eq 0 ]; then echo "f0_test: no frame voiced in both" >&2; exit 1; fi
good=$(awk '$1 <= 0.05' "$work/all.dev" | wc -l)
median=$(awk -v n="$total" 'NR == int((n + 1) / 2) { print $1 }' "$work/all.dev")
pct=$(awk -v g="$good" -v t="$total" 'BEGIN { printf "%.1f", 100 * g / t }')
echo "f0_test: tracker frames centred $offset samples after k * $shift_samples"
echo "f0_test: $good of $total frames voiced in both within 5% ($pct%), median deviation $(awk -v m="$median" 'BEGIN { printf "%.1f%%", 100 * m }')"
awk -v g="$good" -v t="$total" 'BEGIN { exit !(g >= 0.9 * t) }'

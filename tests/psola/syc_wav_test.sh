#!/usr/bin/env bash
# syc_wav_test.sh SYC_WAV: the WAV that syc-wav writes of a small item
# stream (samples and a silence), the same stream split into parts by
# --split, and a damaged stream, which leaves an existing OUT.wav as it was
# and no temporary file beside it.
set -uo pipefail
tool="$1"
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expect() {  # what, wanted, got
  if [ "$2" != "$3" ]; then echo "$1: wanted [$2], got [$3]"; status=1; fi
}
# Little-endian records: the byte-order mark, SYC_C_SIG at 8000 Hz, three
# samples, a silence of 1 ms (8 zeros), two samples, the end of the stream.
mark='\x01\x01\x00\x00\x01\x00\x00\x00'
csig='\x33\x00\x1c\x00\x40\x1f\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x10\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00'
sig3='\x32\x00\x06\x00\x01\x00\xff\xff\xff\x7f'
sil='\x2b\x00\x00\x00\x01\x00\x00\x00'
sig2='\x32\x00\x04\x00\x02\x00\xfe\xff'
fin='\x7f\x00\x00\x00\x02\x00\x00\x00'
printf "$mark$csig$sig3$sil$sig2$fin" > "$tmp/in.syc"
# The header fields a player reads (RIFF size, rate, byte rate, data size)
# and the samples, as decimal numbers.
fields() { od -An -v -tu4 -j4 -N4 "$1"; od -An -v -tu4 -j24 -N8 "$1"; od -An -v -tu4 -j40 -N4 "$1"; od -An -v -td2 -j44 "$1"; }
flat() { fields "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

"$tool" "$tmp/in.syc" "$tmp/out.wav" || { echo "syc-wav failed"; status=1; }
expect "the WAV" "62 8000 16000 26 1 -1 32767 0 0 0 0 0 0 0 0 2 -2" "$(flat "$tmp/out.wav")"
expect "its chunk names" "RIFFWAVEfmt data" "$(head -c 4 "$tmp/out.wav"; tail -c +9 "$tmp/out.wav" | head -c 8; tail -c +37 "$tmp/out.wav" | head -c 4)"

# Standard input, split every 5 samples: three parts, the later two named.
"$tool" --split 5 - "$tmp/part.wav" < "$tmp/in.syc" 2> "$tmp/err.txt" || { echo "syc-wav --split failed"; status=1; }
expect "part 1" "46 8000 16000 10 1 -1 32767 0 0" "$(flat "$tmp/part.wav")"
expect "part 2" "46 8000 16000 10 0 0 0 0 0" "$(flat "$tmp/part-2.wav")"
expect "part 3" "42 8000 16000 6 0 2 -2" "$(flat "$tmp/part-3.wav")"
expect "the parts named" "2" "$(grep -c 'goes on in .*part-[23].wav' "$tmp/err.txt")"

# A stream cut inside a record: an error, and the file that was there stays.
head -c 47 "$tmp/in.syc" > "$tmp/cut.syc"
echo SENTINEL > "$tmp/kept.wav"
"$tool" "$tmp/cut.syc" "$tmp/kept.wav" 2> "$tmp/err.txt"; rc=$?
expect "a damaged stream: exit status" 1 "$rc"
expect "the existing file kept" SENTINEL "$(cat "$tmp/kept.wav")"
expect "no temporary file left" "" "$(ls "$tmp" | grep 'kept.wav.')"
exit $status
